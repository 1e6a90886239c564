// A page that packages one folder again and again, for cscript. Its arguments: the folder, the number of
// calls and the file that takes each package's Base64 text on a line of its own.
var control = new ActiveXObject("YarnwickNewProj1.YarnwickNewAFX");
var packages = new ActiveXObject("Scripting.FileSystemObject").CreateTextFile(WScript.Arguments(2));
for (var call = 0; call < WScript.Arguments(1); ++call)
  packages.WriteLine(control.dovr(1, 1, "3301960001", WScript.Arguments(0), "20260515"));
packages.Close();
