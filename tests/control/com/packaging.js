// A page that packages one folder again and again, for cscript. Its arguments: the folder, the number of
// calls and the file that takes each package's Base64 text on a line of its own. An error ends it with the
// exit code 1, after it has been printed.
try {
  var packages = new ActiveXObject("Scripting.FileSystemObject").CreateTextFile(WScript.Arguments(2));
  var control = new ActiveXObject("YarnwickNewProj1.YarnwickNewAFX");
  for (var call = 0; call < WScript.Arguments(1); ++call)
    packages.WriteLine(control.dovr(1, 1, "3301960001", WScript.Arguments(0), "20260515"));
  packages.Close();
} catch (error) {
  WScript.Echo("error " + (error.number >>> 0).toString(16) + ": " + error.description);
  WScript.Quit(1);
}
