// From a folder of DBF files to the package that the page signs: choose the folder, check, stage, zip.
//
// Each function returns the package as Base64, or else the empty text after telling the user why. It changes
// the upload state only once the package is on the disk. A declaration that the process has no room to pack
// fails at the zipping step, after the checks. An error that no step foresees is thrown.
#pragma once

#include "control/workspace.h"
#include "platform/types.h"

namespace control {

// What a later upload needs to know of the last package.
struct UploadState {
  std::string FSbny;         // The period, yyyymm.
  std::string FPackageName;  // Without an extension.
  std::string FSuccessText;
  std::string FBusinessHead;
};

// What the page asks for. All of it is outside input.
struct Order {
  std::string Qydm;  // The enterprise code.
  std::string dir;   // The declaration's folder. If empty, the user chooses one.
  std::string sbrq;  // The declaration date, yyyymmdd.
};

// dovr: a pre-declaration (SbType 0) or formal one (1) of a foreign-trade (QyType 1) or manufacturing (2)
// firm.
std::string SendDeclaration(const Workspace& workspace, i32 SbType, i32 QyType, const Order& order,
                            UploadState* state);

// A form of the table in declarations.cpp.
std::string SendTypedDeclaration(const Workspace& workspace, const std::string& type, const Order& order,
                                 UploadState* state);

// SCJLB or SCJLH.
std::string SendRecordDeclaration(const Workspace& workspace, const std::string& type, const Order& order,
                                  UploadState* state);

}  // namespace control
