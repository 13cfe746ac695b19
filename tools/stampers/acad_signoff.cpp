// acad_signoff.cpp - stand-in for the drawing stamping program: puts sign-off
// values into the texts of a DXF drawing.
#include "dxf.hpp"

int main(int argc, char **argv) {
    static const Stamper stamper = {"acad_signoff.exe", FileFormat::dxf_text, stamp_dxf_drawing};
    return run_stamper(stamper, argc, argv);
}
