// insert_pdf.jar: draws a stamp image onto the first page of a PDF.
//
//     java -jar insert_pdf.jar INPUT OUTPUT IMAGE
//
// The PDF stamping handler starts it with two exported copies of a dataset's
// file: it reads INPUT and writes the stamped document to OUTPUT, which the
// handler then imports in place of the old file. The image goes into the
// top right corner of the first page as the page is shown (its crop box and
// rotation), a fifth of the page's shorter side at most, with its
// transparency; every page, its text and everything else are kept.
//
// The handler does not look at the exit status: whatever happens, it imports
// what lies at OUTPUT. So the program never leaves a half-written OUTPUT: the
// document goes to a file beside it that is renamed over it only when it is
// complete, and every refusal leaves OUTPUT as it was, with one line on
// standard error and a non-zero exit.
//
//   0  stamped
//   1  not exactly three arguments
//   2  INPUT cannot be read, is not a PDF, is damaged, encrypted or has no page
//   3  IMAGE cannot be read or is not an image the JDK reads (TIFF, PNG, ...)
//   4  OUTPUT cannot be written, or there is not enough memory
import java.awt.image.BufferedImage;
import java.io.Closeable;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Set;

import javax.imageio.ImageIO;

import org.apache.pdfbox.io.RandomAccessBufferedFileInputStream;
import org.apache.pdfbox.pdfparser.PDFParser;
import org.apache.pdfbox.pdmodel.PDDocument;
import org.apache.pdfbox.pdmodel.PDPage;
import org.apache.pdfbox.pdmodel.PDPageContentStream;
import org.apache.pdfbox.pdmodel.common.PDRectangle;
import org.apache.pdfbox.pdmodel.encryption.InvalidPasswordException;
import org.apache.pdfbox.pdmodel.graphics.image.LosslessFactory;
import org.apache.pdfbox.pdmodel.graphics.image.PDImageXObject;
import org.apache.pdfbox.util.Matrix;

public final class InsertPdf {
    // The stamp fits a square of this share of the page's shorter side, this
    // share away from the edges.
    static final float STAMP_SHARE = 0.2f;
    static final float MARGIN_SHARE = 0.06f;
    // A PDF reader accepts the header anywhere in the first kilobyte.
    static final int HEADER_WINDOW = 1024;

    static final int USAGE = 1, BAD_INPUT = 2, BAD_IMAGE = 3, CANNOT_WRITE = 4;

    static final class Refusal extends Exception {
        final int exitCode;

        Refusal(int exitCode, String message) {
            super(message);
            this.exitCode = exitCode;
        }
    }

    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        // PDFBox's own warnings about a damaged file would run into the
        // server's console; the one line below says what went wrong.
        System.setProperty("org.apache.commons.logging.Log", "org.apache.commons.logging.impl.NoOpLog");
        if (args.length != 3) {
            System.err.println("insert_pdf: usage: java -jar insert_pdf.jar INPUT OUTPUT IMAGE");
            System.exit(USAGE);
        }
        try {
            stamp(Paths.get(args[0]), Paths.get(args[1]), Paths.get(args[2]));
        } catch (Refusal refusal) {
            System.err.println("insert_pdf: " + oneLine(refusal.getMessage()));
            System.exit(refusal.exitCode);
        } catch (OutOfMemoryError e) {
            System.err.println("insert_pdf: " + args[0] + ": there is not enough memory to stamp it");
            System.exit(CANNOT_WRITE);
        }
    }

    static void stamp(Path input, Path output, Path imagePath) throws Refusal {
        requirePdfHeader(input);
        BufferedImage image = readImage(imagePath);
        if (Files.exists(output) && !Files.isRegularFile(output))
            throw new Refusal(CANNOT_WRITE, output + ": not a file that can be replaced");
        try (PDDocument document = load(input)) {
            drawOnFirstPage(document, image, input);
            save(document, output);
        } catch (IOException e) {
            // Only closing the input is left to fail here; the stamped
            // document is already in place.
        }
    }

    static void requirePdfHeader(Path input) throws Refusal {
        byte[] start = new byte[HEADER_WINDOW];
        int length = 0;
        try (InputStream in = Files.newInputStream(input)) {
            for (int n; length < start.length && (n = in.read(start, length, start.length - length)) > 0;)
                length += n;
        } catch (IOException e) {
            throw new Refusal(BAD_INPUT, input + ": cannot be read (" + reason(e) + ")");
        }
        String head = new String(start, 0, length, StandardCharsets.ISO_8859_1);
        if (!head.contains("%PDF-"))
            throw new Refusal(BAD_INPUT, input + ": not a PDF (no %PDF- header in its first " + HEADER_WINDOW + " bytes)");
    }

    static BufferedImage readImage(Path path) throws Refusal {
        if (!Files.isRegularFile(path) || !Files.isReadable(path))
            throw new Refusal(BAD_IMAGE, path + ": the image cannot be read (no such file)");
        BufferedImage image;
        try {
            image = ImageIO.read(path.toFile());
        } catch (IOException | RuntimeException e) {
            throw new Refusal(BAD_IMAGE, path + ": the image cannot be read (" + reason(e) + ")");
        }
        if (image == null)
            throw new Refusal(BAD_IMAGE, path + ": not an image in a format the JDK reads");
        return image;
    }

    // Strictly: a file that PDFBox would have to guess at (a broken
    // cross-reference table, a truncated file) comes back "repaired" with
    // whatever it could find, which may be less than the file held. Such a
    // file is refused and keeps what it has.
    static PDDocument load(Path input) throws Refusal {
        PDDocument document;
        RandomAccessBufferedFileInputStream source = null;
        try {
            source = new RandomAccessBufferedFileInputStream(input.toFile());
            PDFParser parser = new PDFParser(source);
            parser.setLenient(false);
            parser.parse();
            document = parser.getPDDocument();
        } catch (InvalidPasswordException e) {
            closeQuietly(source);
            throw new Refusal(BAD_INPUT, input + ": encrypted; it is not stamped");
        } catch (IOException | RuntimeException e) {
            closeQuietly(source);
            throw new Refusal(BAD_INPUT, input + ": damaged PDF (" + reason(e) + ")");
        }
        String problem = document.isEncrypted() ? "encrypted; it is not stamped"
                : document.getNumberOfPages() == 0 ? "the document has no page" : null;
        if (problem != null) {
            closeQuietly(document);
            throw new Refusal(BAD_INPUT, input + ": " + problem);
        }
        return document;
    }

    static void closeQuietly(Closeable closeable) {
        if (closeable == null) return;
        try {
            closeable.close();
        } catch (IOException ignored) {
            // The refusal is what matters.
        }
    }

    static void drawOnFirstPage(PDDocument document, BufferedImage image, Path input) throws Refusal {
        PDPage page = document.getPage(0);
        PDRectangle box = page.getCropBox();
        int rotation = ((page.getRotation() % 360) + 360) % 360;
        boolean sideways = rotation == 90 || rotation == 270;
        float shownWidth = sideways ? box.getHeight() : box.getWidth();
        float shownHeight = sideways ? box.getWidth() : box.getHeight();
        float shorter = Math.min(shownWidth, shownHeight);
        float scale = Math.min(STAMP_SHARE * shorter / image.getWidth(), STAMP_SHARE * shorter / image.getHeight());
        float width = image.getWidth() * scale, height = image.getHeight() * scale;
        float margin = MARGIN_SHARE * shorter;
        try {
            PDImageXObject stamp = LosslessFactory.createFromImage(document, image);
            // Append, with the graphics state of the page's own content put
            // back first, so that nothing the page left set moves the stamp.
            try (PDPageContentStream content =
                         new PDPageContentStream(document, page, PDPageContentStream.AppendMode.APPEND, true, true)) {
                content.transform(shownToPage(box, rotation));
                content.drawImage(stamp, shownWidth - margin - width, shownHeight - margin - height, width, height);
            }
        } catch (IOException | RuntimeException e) {
            throw new Refusal(BAD_INPUT, input + ": the first page cannot be stamped (" + reason(e) + ")");
        }
    }

    // From the page as a reader shows it (origin at its lower left corner,
    // upright) to the page's own space, for each rotation the page may have.
    static Matrix shownToPage(PDRectangle box, int rotation) {
        float x = box.getLowerLeftX(), y = box.getLowerLeftY(), w = box.getWidth(), h = box.getHeight();
        switch (rotation) {
        case 90:
            return new Matrix(0, 1, -1, 0, x + w, y);
        case 180:
            return new Matrix(-1, 0, 0, -1, x + w, y + h);
        case 270:
            return new Matrix(0, -1, 1, 0, x, y + h);
        default:
            return new Matrix(1, 0, 0, 1, x, y);
        }
    }

    static void save(PDDocument document, Path output) throws Refusal {
        Path folder = output.toAbsolutePath().getParent();
        Path part = null;
        try {
            part = Files.createTempFile(folder, ".insert_pdf-", ".part");
            keepPermissions(part, output);
            document.save(part.toFile());
            try {
                Files.move(part, output, StandardCopyOption.ATOMIC_MOVE);
            } catch (AtomicMoveNotSupportedException e) {
                Files.move(part, output, StandardCopyOption.REPLACE_EXISTING);
            }
            part = null;
        } catch (IOException | RuntimeException e) {
            throw new Refusal(CANNOT_WRITE, output + ": cannot be written (" + reason(e) + ")");
        } finally {
            if (part != null) {
                try {
                    Files.deleteIfExists(part);
                } catch (IOException ignored) {
                    // Nothing more can be done about a file that cannot be removed.
                }
            }
        }
    }

    // A replaced file keeps its permissions, a new one is readable by all, as
    // a file the program wrote directly would be; a file system without POSIX
    // permissions (Windows) has nothing to keep.
    static void keepPermissions(Path part, Path output) throws IOException {
        try {
            Set<PosixFilePermission> permissions = Files.exists(output) ? Files.getPosixFilePermissions(output)
                    : PosixFilePermissions.fromString("rw-r--r--");
            Files.setPosixFilePermissions(part, permissions);
        } catch (UnsupportedOperationException ignored) {
            // The file system's defaults stand.
        }
    }

    static String reason(Exception e) {
        if (e instanceof NoSuchFileException) return "no such file";
        if (e instanceof AccessDeniedException) return "permission denied";
        if (e instanceof NotDirectoryException || e.getCause() instanceof NotDirectoryException)
            return "not a folder";
        String message = e.getMessage();
        return message == null || message.isEmpty() ? e.getClass().getSimpleName() : message;
    }

    static String oneLine(String text) {
        return text == null ? "" : text.replaceAll("[\\r\\n]+", " ");
    }

    private InsertPdf() {}
}
