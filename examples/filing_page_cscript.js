// The page's packing call under cscript, on the real control: cscript filing_page_cscript.js FOLDER DATE.
// It reads in filing_page.js, as a .wsf would include it; Wine's cscript runs no .wsf.
var files = new ActiveXObject("Scripting.FileSystemObject");
eval(files.OpenTextFile(files.GetParentFolderName(WScript.ScriptFullName) + "\\filing_page.js").ReadAll());

var control = new ActiveXObject("YarnwickNewProj1.YarnwickNewAFX");
var packageZip = packDeclaration(control, WScript.Arguments(0), WScript.Arguments(1));
WScript.Echo(packageZip == "" ? "failed: page: packDeclaration gave no package"
                              : "page: packDeclaration gave " + packageZip.length + " characters of Base64");
WScript.Quit(packageZip == "" ? 1 : 0);
