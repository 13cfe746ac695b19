// subst_macros_msexcel.cpp - stand-in for the Excel stamping script: puts
// sign-off values into a .xlsx workbook.
#include "ooxml.hpp"

int main(int argc, char **argv) {
    static const Stamper stamper = {"SubstMacros-MSExcel.wsf", FileFormat::zip_archive, stamp_excel_workbook};
    return run_stamper(stamper, argc, argv);
}
