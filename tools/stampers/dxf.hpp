// dxf.hpp - stamping drawings in DXF text form.
#pragma once

#include "stamper.hpp"

// The texts of TEXT, MTEXT, ATTRIB and ATTDEF entities (group codes 1 and 3).
StampExit stamp_dxf_drawing(const std::string &path, const SignData &data, std::string &error);
