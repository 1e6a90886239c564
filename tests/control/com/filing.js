// A page's calls, for cscript. Its arguments: the folder with the test's files, and the upload URL.
var folder = WScript.Arguments(0);
var files = new ActiveXObject("Scripting.FileSystemObject");
var results = files.CreateTextFile(folder + "results.txt");

var control = new ActiveXObject("YarnwickNewProj1.YarnwickNewAFX");
var data = folder + "\u7533\u62a5\u8aa0"; // In GBK, its last byte is that of a backslash.
control.URL = WScript.Arguments(1);

results.WriteLine("version " + control.GetOCXVersion());
results.WriteLine("refused " + (control.dovr(1, 3, "3301960001", data, "20260515") === ""));
results.WriteLine("typed " + control.SCGHW("3301960001", data, "20260515").substring(0, 4));
var zip = control.dovr(1, 1, "3301960001", data, "20260515");
results.WriteLine("senddovr " + control.senddovr("c2ln", zip, "42"));
var unpacked = -1;
for (var tries = 0; tries < 20 && unpacked != 0; ++tries) unpacked = control.sbfk(zip); // See box_watcher.h.
results.WriteLine("sbfk " + unpacked);
results.WriteLine("empty " + control.SignString("x").length + " " + typeof control.getCertId());
results.WriteLine("damaged " + (control.dovr(1, 2, "3301960001", folder + "damaged", "20260515") === ""));
results.Close();
