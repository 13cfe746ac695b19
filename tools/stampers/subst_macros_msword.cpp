// subst_macros_msword.cpp - stand-in for the Word stamping script: puts
// sign-off values into a .docx document.
#include "ooxml.hpp"

int main(int argc, char **argv) {
    static const Stamper stamper = {"SubstMacros-MSWord.wsf", FileFormat::zip_archive, stamp_word_document};
    return run_stamper(stamper, argc, argv);
}
