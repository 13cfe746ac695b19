// Makes a small two-page drawing as a PDF, the kind of file the PDF stamping
// handler stamps: a sheet with a frame, a part and a title block, and a
// second sheet of details. The demo site's drawing and the tests' inputs are
// made with it.
//
//     java MakeDrawing OUTPUT.pdf [ROTATION]
//
// ROTATION (0, 90, 180 or 270) turns the first sheet as a reader shows it,
// for testing where the stamp lands. The pages are written as content
// operators with a reference to the standard Helvetica, which every reader
// has: PDFBox's own font classes would look for system fonts and leave a
// font cache in the home folder. The file carries a fixed document id, so the
// same PDFBox makes the same bytes every time.
import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Locale;

import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSString;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDResources;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.common.PDStream;

public final class MakeDrawing {
    // A4 landscape, in points.
    static final float WIDTH = 842, HEIGHT = 595;

    public static void main(String[] args) throws IOException {
        if (args.length < 1 || args.length > 2) {
            System.err.println("usage: java MakeDrawing OUTPUT.pdf [ROTATION]");
            System.exit(1);
        }
        int rotation = args.length == 2 ? Integer.parseInt(args[1]) : 0;
        try (PDDocument document = new PDDocument()) {
            sheet(document, 1, "GENERAL ARRANGEMENT", bracket()).setRotation(rotation);
            sheet(document, 2, "DETAIL A  SCALE 2:1", detail());
            COSArray id = new COSArray();
            id.add(new COSString("BQ3001-drawing-A"));
            id.add(new COSString("BQ3001-drawing-A"));
            document.getDocument().setDocumentID(id);
            document.save(new File(args[0]));
        }
    }

    // A sheet with its frame and title block around `drawing`.
    static PDPage sheet(PDDocument document, int number, String title, String drawing) throws IOException {
        PDPage page = new PDPage(new PDRectangle(WIDTH, HEIGHT));
        document.addPage(page);
        COSDictionary regular = font("Helvetica"), bold = font("Helvetica-Bold");
        PDResources resources = new PDResources();
        COSDictionary fonts = new COSDictionary();
        fonts.setItem(COSName.getPDFName("F1"), regular);
        fonts.setItem(COSName.getPDFName("F2"), bold);
        resources.getCOSObject().setItem(COSName.FONT, fonts);
        page.setResources(resources);

        float x = WIDTH - 20 - 260, y = 20;
        StringBuilder c = new StringBuilder();
        c.append("1.2 w\n");
        rect(c, 20, 20, WIDTH - 40, HEIGHT - 40);
        rect(c, x, y, 260, 80);
        c.append(String.format(Locale.ROOT, "%.1f %.1f m %.1f %.1f l S\n", x, y + 40, x + 260, y + 40));
        c.append(String.format(Locale.ROOT, "%.1f %.1f m %.1f %.1f l S\n", x + 130, y, x + 130, y + 40));
        text(c, "F2", 14, x + 10, y + 56, "BQ3001  BRACKET  REV A");
        text(c, "F1", 9, x + 10, y + 16, title);
        text(c, "F1", 9, x + 140, y + 16, "SHEET " + number + " OF 2");
        c.append(drawing);

        PDStream contents = new PDStream(document);
        try (OutputStream out = contents.createOutputStream(COSName.FLATE_DECODE)) {
            out.write(c.toString().getBytes(StandardCharsets.US_ASCII));
        }
        page.setContents(contents);
        return page;
    }

    static COSDictionary font(String baseFont) {
        COSDictionary font = new COSDictionary();
        font.setItem(COSName.TYPE, COSName.FONT);
        font.setItem(COSName.SUBTYPE, COSName.TYPE1);
        font.setItem(COSName.BASE_FONT, COSName.getPDFName(baseFont));
        font.setItem(COSName.ENCODING, COSName.WIN_ANSI_ENCODING);
        return font;
    }

    // Texts here are plain capitals and digits: nothing to escape. Numbers are
    // written with a decimal point whatever the machine's locale.
    static void text(StringBuilder c, String font, float size, float x, float y, String text) {
        c.append(String.format(Locale.ROOT, "BT /%s %.1f Tf %.1f %.1f Td (%s) Tj ET\n", font, size, x, y, text));
    }

    static void rect(StringBuilder c, float x, float y, float w, float h) {
        c.append(String.format(Locale.ROOT, "%.1f %.1f %.1f %.1f re S\n", x, y, w, h));
    }

    // The part: a plate with four holes and its centre lines.
    static String bracket() {
        StringBuilder c = new StringBuilder("1 w\n");
        rect(c, 180, 180, 360, 220);
        for (float[] hole : new float[][] {{220, 220}, {500, 220}, {220, 360}, {500, 360}}) circle(c, hole[0], hole[1], 14);
        c.append("[12 3 2 3] 0 d 160 290 m 560 290 l 360 160 m 360 420 l S [] 0 d\n");
        return c.toString();
    }

    static String detail() {
        StringBuilder c = new StringBuilder("1 w\n");
        circle(c, 300, 320, 90);
        circle(c, 300, 320, 40);
        c.append("180 320 m 420 320 l S\n");
        return c.toString();
    }

    static void circle(StringBuilder c, float x, float y, float r) {
        float k = 0.5523f * r;
        c.append(String.format(Locale.ROOT, "%.2f %.2f m\n", x + r, y));
        c.append(String.format(Locale.ROOT, "%.2f %.2f %.2f %.2f %.2f %.2f c\n", x + r, y + k, x + k, y + r, x, y + r));
        c.append(String.format(Locale.ROOT, "%.2f %.2f %.2f %.2f %.2f %.2f c\n", x - k, y + r, x - r, y + k, x - r, y));
        c.append(String.format(Locale.ROOT, "%.2f %.2f %.2f %.2f %.2f %.2f c\n", x - r, y - k, x - k, y - r, x, y - r));
        c.append(String.format(Locale.ROOT, "%.2f %.2f %.2f %.2f %.2f %.2f c h S\n", x + k, y - r, x + r, y - k, x + r, y));
    }

    private MakeDrawing() {}
}
