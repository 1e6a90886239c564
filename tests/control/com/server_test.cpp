// The library as a COM server: its registration, its resources and its type library.

#include <set>
#include <sstream>

#include "platform/win32/wide.h"
#include "tests/control/com/fixture.h"

namespace control {
namespace {

using Server = OcxTest;

const std::wstring kClassKey = L"CLSID\\{05F558A1-37DF-482C-BDBD-839F6513AA19}";

std::string registered(const std::wstring& key, const wchar_t* name = nullptr) {
  wchar_t value[MAX_PATH + 8];
  DWORD size = sizeof value;
  const LSTATUS status =
      RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size);
  return status == ERROR_SUCCESS ? platform::narrow(value, CP_UTF8) : "(missing)";
}

// The keys of every place where a server registers itself.
std::set<std::wstring> class_keys() {
  std::set<std::wstring> keys;
  for (const std::wstring parent : {L"", L"CLSID", L"Interface", L"TypeLib"}) {
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CLASSES_ROOT, parent.c_str(), 0, KEY_READ, &key);
    wchar_t name[256];
    for (DWORD i = 0; RegEnumKeyW(key, i, name, std::size(name)) == ERROR_SUCCESS; ++i)
      keys.insert(parent + L"\\" + name);
    RegCloseKey(key);
  }
  return keys;
}

std::string name_of(ITypeInfo& type) {
  Text name;
  type.GetDocumentation(MEMBERID_NIL, name.out(), nullptr, nullptr, nullptr);
  return name.str();
}

ComPtr<ITypeInfo> implemented_by(ITypeInfo& type, UINT index) {
  HREFTYPE reference = 0;
  ComPtr<ITypeInfo> implemented;
  if (FAILED(type.GetRefTypeOfImplType(index, &reference)) ||
      FAILED(type.GetRefTypeInfo(reference, implemented.GetAddressOf()))) {
    throw std::runtime_error("no such interface");
  }
  return implemented;
}

// " DE:sbfk,Content,lRetVal" for a method; " C9:Visible" for a property, with "=" for its put and "&" for a
// putref.
std::string members_of(ITypeInfo& type) {
  std::ostringstream members;
  FUNCDESC* function = nullptr;
  for (UINT index = 0; SUCCEEDED(type.GetFuncDesc(index, &function));
       type.ReleaseFuncDesc(function), ++index) {
    if (function->invkind == INVOKE_PROPERTYPUT || function->invkind == INVOKE_PROPERTYPUTREF) {
      members << (function->invkind == INVOKE_PROPERTYPUT ? "=" : "&");
      continue;
    }
    BSTR names[8];
    UINT count = 0;
    type.GetNames(function->memid, names, std::size(names), &count);
    members << " " << (function->memid < 0 ? std::dec : std::hex) << std::uppercase << function->memid << ":";
    for (UINT i = 0; i < count; ++i) {
      if (i == 0 || function->invkind == INVOKE_FUNC)
        members << (i == 0 ? "" : ",") << platform::narrow(names[i]);
      SysFreeString(names[i]);
    }
  }
  return members.str();
}

GUID guid_of(const wchar_t* text) {
  GUID guid{};
  CLSIDFromString(text, &guid);
  return guid;
}

// "4 IYarnwickNewAFX 1.0 1140 Dispatch interface for YarnwickNewX Control": kind, name, version, flags and
// doc string, and for an enumeration its values.
std::string described(ITypeInfo& type) {
  TYPEATTR* attributes = nullptr;
  if (FAILED(type.GetTypeAttr(&attributes))) return "(no attributes)";
  std::ostringstream text;
  text << attributes->typekind << " " << name_of(type) << " " << attributes->wMajorVerNum << "."
       << attributes->wMinorVerNum << " " << std::hex << std::uppercase << attributes->wTypeFlags << std::dec;
  Text documentation;
  type.GetDocumentation(MEMBERID_NIL, nullptr, documentation.out(), nullptr, nullptr);
  text << " " << documentation.str();
  for (WORD index = 0; index < attributes->cVars; ++index) {
    VARDESC* value = nullptr;
    type.GetVarDesc(index, &value);
    Text name;
    type.GetDocumentation(value->memid, name.out(), nullptr, nullptr, nullptr);
    text << " " << name.str() << "=" << value->lpvarValue->lVal;
    type.ReleaseVarDesc(value);
  }
  type.ReleaseTypeAttr(attributes);
  return text.str();
}

// The type of a property's value, as "name in library".
std::string value_type(ITypeInfo& dual, MEMBERID property) {
  for (UINT index = 0;; ++index) {
    FUNCDESC* function = nullptr;
    if (FAILED(dual.GetFuncDesc(index, &function))) return "(no such property)";
    const bool is_put = function->memid == property && function->invkind == INVOKE_PROPERTYPUT;
    const TYPEDESC type = function->lprgelemdescParam[0].tdesc;
    dual.ReleaseFuncDesc(function);
    if (!is_put) continue;
    ComPtr<ITypeInfo> referred;
    ComPtr<ITypeLib> library;
    UINT position = 0;
    const TYPEDESC* named = type.vt == VT_PTR ? type.lptdesc : &type;
    if (named->vt != VT_USERDEFINED || FAILED(dual.GetRefTypeInfo(named->hreftype, referred.GetAddressOf())))
      return "VT " + std::to_string(named->vt);
    referred->GetContainingTypeLib(library.GetAddressOf(), &position);
    Text library_name;
    library->GetDocumentation(MEMBERID_NIL, library_name.out(), nullptr, nullptr, nullptr);
    return name_of(*referred.Get()) + " in " + library_name.str();
  }
}

TEST_F(Server, RegistersAsAControlAndTakesAllOfItBack) {
  EXPECT_EQ(registered(L"YarnwickNewProj1.YarnwickNewAFX\\CLSID"), "{05F558A1-37DF-482C-BDBD-839F6513AA19}");
  EXPECT_EQ(registered(kClassKey + L"\\InprocServer32", L"ThreadingModel"), "Apartment");
  EXPECT_EQ(registered(kClassKey + L"\\Control"), "");
  EXPECT_EQ(registered(kClassKey + L"\\MiscStatus\\1"), std::to_string(0x12000));
  EXPECT_EQ(registered(kClassKey + L"\\TypeLib"), "{67A96FBD-0DE5-4616-9901-0DB7BCA32A78}");
  EXPECT_EQ(registered(kClassKey + L"\\ToolboxBitmap32"), registered(kClassKey + L"\\InprocServer32") + ",1");
  EXPECT_EQ(registered(L"Interface\\{0B89EE64-7347-4AA9-98B6-9E78BE66FDE6}"), "IYarnwickNewAFX");
  EXPECT_EQ(registered(L"Interface\\{0C864A91-35C5-49E6-8FBB-78259655C654}"), "IYarnwickNewAFXEvents");

  for (int round = 0; round < 2; ++round) EXPECT_EQ(run(L"regsvr32 /s /u " + std::wstring(kOcx)), 0u);
  for (const std::wstring& key : class_keys()) {
    for (const wchar_t* ours : {L"Yarnwick", L"05F558A1", L"67A96FBD", L"0B89EE64", L"0C864A91"}) {
      EXPECT_EQ(key.find(ours), std::wstring::npos) << platform::narrow(key);
    }
  }
}

// Pages compare the FileVersion text to decide on an update; installers read the fixed one.
TEST_F(Server, TheVersionBlockIsChineseAndGivesOneVersionInBothForms) {
  std::vector<char> block(GetFileVersionInfoSizeW(kOcx, nullptr));
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(GetFileVersionInfoW(kOcx, 0, block.size(), block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x10000u);
  EXPECT_EQ(fixed.dwFileVersionLS, 15u);

  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u) << "one translation";
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0804);
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 936);

  std::string strings;
  for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"CompanyName", L"FileDescription",
                              L"InternalName", L"LegalCopyright", L"OriginalFilename", L"ProductName"}) {
    const std::wstring query = L"\\StringFileInfo\\080403A8\\" + std::wstring(name);
    const bool found = VerQueryValueW(block.data(), query.c_str(), &value, &length);
    strings += platform::narrow(name) + "=" +
               (found ? platform::narrow(static_cast<const wchar_t*>(value)) : "?") + " ";
  }
  EXPECT_EQ(strings,
            "FileVersion=1.0.0.15 ProductVersion=1.0.0.0 CompanyName= FileDescription= InternalName= "
            "LegalCopyright= OriginalFilename= ProductName= ");
}

TEST_F(Server, StaysLoadedJustAsLongAsItIsInUse) {
  ComPtr<IEnumConnectionPoints> last_holder;
  ASSERT_EQ(as<IConnectionPointContainer>(create())->EnumConnectionPoints(last_holder.GetAddressOf()), S_OK);
  const platform::Handle<HBITMAP__, DeleteObject> toolbox(
      LoadBitmapW(GetModuleHandleW(kOcx), MAKEINTRESOURCEW(1)));
  EXPECT_TRUE(toolbox);
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_NE(GetModuleHandleW(kOcx), nullptr);
  last_holder.Reset();
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_EQ(GetModuleHandleW(kOcx), nullptr);
}

TEST_F(Server, DescribesItsMembersInTheirOrder) {
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(as<IProvideClassInfo>(create())->GetClassInfo(coclass.GetAddressOf()), S_OK);
  const ComPtr<ITypeInfo> dual = implemented_by(*coclass.Get(), 0),
                          events = implemented_by(*coclass.Get(), 1);
  EXPECT_EQ(name_of(*coclass.Get()) + " " + name_of(*dual.Get()) + " " + name_of(*events.Get()),
            "YarnwickNewAFX IYarnwickNewAFX IYarnwickNewAFXEvents");

  std::ostringstream typed;
  int id = 0xE6;
  for (const char* name :
       {"SCJLBSB", "SCJLHSB", "WMYXX", "WMXX", "WMWRD", "SCYXX", "SCXX", "SCWRD", "WMXXQQ", "SCXXQQ",
        "SCYFZC", "SCYGHW", "SCGHW", "WMYGHW", "WMGHW", "SCYSY", "SCSY", "WMYSY", "WMSY"}) {
    typed << " " << std::hex << std::uppercase << id++ << ":" << name << ",Qydm,dir,sbrq,IRetVal";
  }
  constexpr UINT kVtableSide = UINT_MAX;
  EXPECT_EQ(
      members_of(*implemented_by(*dual.Get(), kVtableSide).Get()),
      " C9:Visible= CA:AutoScroll= CB:AutoSize= CC:AxBorderStyle= -518:Caption= -501:Color= -512:Font=&"
      " CD:KeyPreview= CE:PixelsPerInch= CF:PrintScale= D0:Scaled= D1:Active D2:DropTarget= D3:HelpFile="
      " D4:ScreenSnap= D5:SnapBuffer= D6:DoubleBuffered= D7:AlignDisabled D8:VisibleDockClientCount"
      " -514:Enabled= DA:decodeMsg,s,b DB:SetRevenueCert,Content,lRetVal DC:SignString,Content,strRetVal"
      " DD:dovr,SbType,QyType,Qydm,dir,sbrq,lRetVal DE:sbfk,Content,lRetVal"
      " DF:SetPrivateCert,CertType,Parameter,Password,lRetVal E0:sessionId= E1:selectDir,dir"
      " E2:getCertFile,certFile E3:getCertId,certId E4:GetOCXVersion,lRetVal"
      " E5:senddovr,signdata,sbdata,crc,lRetVal D9:URL=" +
          typed.str());
  EXPECT_EQ(members_of(*events.Get()),
            " C9:OnActivate CA:OnClick CB:OnCreate CC:OnDblClick CD:OnDestroy CE:OnDeactivate "
            "CF:OnKeyPress,Key D0:OnPaint");
  FUNCDESC* key_press = nullptr;
  ASSERT_EQ(events->GetFuncDesc(6, &key_press), S_OK);
  const ELEMDESC key = key_press->lprgelemdescParam[0];
  EXPECT_TRUE(key.tdesc.vt == VT_PTR && key.tdesc.lptdesc->vt == VT_I2) << "a 16-bit integer by reference";
  EXPECT_EQ(key.paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  events->ReleaseFuncDesc(key_press);
}

TEST_F(Server, TheTypeLibraryHoldsItsTypesInOrderAndBorrowsTheStandardOnes) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLibEx(kOcx, REGKIND_NONE, library.GetAddressOf()), S_OK);
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, guid_of(L"{67A96FBD-0DE5-4616-9901-0DB7BCA32A78}"));
  EXPECT_EQ(attributes->wMajorVerNum * 100 + attributes->wMinorVerNum, 100);
  EXPECT_TRUE(attributes->wLibFlags & LIBFLAG_FCONTROL);
  library->ReleaseTLibAttr(attributes);
  Text name, help;
  ASSERT_EQ(library->GetDocumentation(MEMBERID_NIL, name.out(), help.out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.str() + ": " + help.str(), "YarnwickNewProj1: YarnwickNewProj1 Library");

  // Hosts and tools find the types by index: the dual interface, the event interface, the coclass and the
  // enumerations, in this order. The dual interface shows its dispatch side here, which the system describes
  // without FOLEAUTOMATION; its interface side has the flags that the library stores.
  const struct {
    const wchar_t* guid;
    std::string type;
  } types[] = {
      {L"{0B89EE64-7347-4AA9-98B6-9E78BE66FDE6}",
       "4 IYarnwickNewAFX 1.0 1040 Dispatch interface for YarnwickNewX Control"},
      {L"{0C864A91-35C5-49E6-8FBB-78259655C654}",
       "4 IYarnwickNewAFXEvents 1.0 1000 Events interface for YarnwickNewX Control"},
      {L"{05F558A1-37DF-482C-BDBD-839F6513AA19}", "5 YarnwickNewAFX 1.0 22 YarnwickNewX Control"},
      {L"{260D1BD3-DE53-4A63-9104-6DE728811636}",
       "0 TxActiveFormBorderStyle 0.0 0  afbNone=0 afbSingle=1 afbSunken=2 afbRaised=3"},
      {L"{BA5A5978-E677-432F-81AC-1A8EEFADE7E8}",
       "0 TxPrintScale 0.0 0  poNone=0 poProportional=1 poPrintToFit=2"},
      {L"{FAFA0986-1491-478F-8AFB-A70F044F56D6}", "0 TxMouseButton 0.0 0  mbLeft=0 mbRight=1 mbMiddle=2"}};
  ASSERT_EQ(library->GetTypeInfoCount(), std::size(types));
  for (UINT index = 0; index < std::size(types); ++index) {
    ComPtr<ITypeInfo> type;
    ASSERT_EQ(library->GetTypeInfo(index, type.GetAddressOf()), S_OK);
    EXPECT_EQ(described(*type.Get()), types[index].type) << index;
    TYPEATTR* type_attributes = nullptr;
    ASSERT_EQ(type->GetTypeAttr(&type_attributes), S_OK);
    EXPECT_EQ(type_attributes->guid, guid_of(types[index].guid)) << index;
    type->ReleaseTypeAttr(type_attributes);
  }

  ComPtr<ITypeInfo> dispatch_side;
  ASSERT_EQ(library->GetTypeInfoOfGuid(__uuidof(IYarnwickNewAFX), dispatch_side.GetAddressOf()), S_OK);
  const ComPtr<ITypeInfo> dual = implemented_by(*dispatch_side.Get(), UINT_MAX);
  EXPECT_EQ(described(*dual.Get()), "3 IYarnwickNewAFX 1.0 1140 Dispatch interface for YarnwickNewX Control");
  EXPECT_EQ(value_type(*dual.Get(), -501), "OLE_COLOR in stdole");
  EXPECT_EQ(value_type(*dual.Get(), -512), "IFontDisp in stdole");
  EXPECT_EQ(value_type(*dual.Get(), 0xCC), "TxActiveFormBorderStyle in YarnwickNewProj1");
}

}  // namespace
}  // namespace control
