// The control's calls of a filing page: filing_page.html runs them in the browser, filing_page_cscript.js
// under cscript. `control` is the embedded control, or one that
// new ActiveXObject("YarnwickNewProj1.YarnwickNewAFX") makes.

var enterpriseCode = "3301960001";

// Packs the formal declaration of a foreign-trade enterprise from the folder, or from one that the user picks
// when it is "". Gives the package zip in Base64, or "" when the control refused it: its box told the user why.
function packDeclaration(control, folder, date) {
  return control.dovr(1, 1, enterpriseCode, folder, date);
}

// Posts the package that packDeclaration gave last. The control does no cryptography: the page has the package
// signed with the enterprise's key and sealed for the filing service by another component, `seal`, which gives
// the signature and the envelope in Base64 and a check value. True once the server has accepted it; the
// control's box shows the server's verdict either way.
function sendDeclaration(control, seal, packageZip) {
  var sealed = seal(packageZip);
  if (!sealed) return false;
  return control.senddovr(sealed.signature, sealed.envelope, sealed.checkValue) == 0;
}

// Unpacks the feedback zip, Base64, into the folder that the user picks; it asks before it replaces a file.
function unpackFeedback(control, feedbackZip) {
  return control.sbfk(feedbackZip) == 0;
}
