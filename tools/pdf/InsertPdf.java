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
// document is written to a file in the temporary folder and put in place of
// OUTPUT only when it is complete, and every refusal leaves OUTPUT as it was,
// with one line on standard error and a non-zero exit. INPUT is outside
// input: whatever PDFBox makes of it, an exception, a loop in its page tree
// or nesting too deep for the stack, ends in such a refusal.
//
//   0  stamped
//   1  not exactly three arguments
//   2  INPUT cannot be read, is not a PDF, is damaged, encrypted or has no page
//   3  IMAGE cannot be read or is not an image the JDK reads (TIFF, PNG, ...)
//   4  OUTPUT cannot be written, there is not enough memory, or the program
//      itself failed
import java.awt.image.BufferedImage;
import java.io.BufferedOutputStream;
import java.io.ByteArrayOutputStream;
import java.io.Closeable;
import java.io.FilterOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.NotDirectoryException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Deque;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Set;
import java.util.zip.DataFormatException;
import java.util.zip.Inflater;

import javax.imageio.ImageIO;

import org.apache.pdfbox.cos.COSArray;
import org.apache.pdfbox.cos.COSBase;
import org.apache.pdfbox.cos.COSDictionary;
import org.apache.pdfbox.cos.COSFloat;
import org.apache.pdfbox.cos.COSInteger;
import org.apache.pdfbox.cos.COSName;
import org.apache.pdfbox.cos.COSObject;
import org.apache.pdfbox.cos.COSStream;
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
    // What an exception says goes into the one line, cut to this length.
    static final int REASON_LENGTH = 200;
    // The document being written, in the temporary folder:
    // insert_pdf-PID-RANDOM.part.
    static final String PART_PREFIX = "insert_pdf-", PART_SUFFIX = ".part";
    // Arrays and dictionaries nest in one object at most this deep. Real
    // documents nest a handful of levels; readers give up on a few hundred
    // (qpdf at 500), so a stamped file never goes past what they read.
    static final int MAX_NESTING = 256;
    // PDFBox writes a real number as its digits without an exponent; from
    // 2^63 on, readers cannot take such digits in.
    static final double LARGEST_NUMBER = 0x1p63;

    static final int USAGE = 1, BAD_INPUT = 2, BAD_IMAGE = 3, CANNOT_WRITE = 4;

    static final class Refusal extends Exception {
        final int exitCode;

        Refusal(int exitCode, String message) {
            super(message);
            this.exitCode = exitCode;
        }
    }

    public static void main(String[] args) {
        System.exit(run(args, System.err));
    }

    // The whole program but the exit: its status, and at most one line on
    // `err`, whatever went wrong.
    static int run(String[] args, PrintStream err) {
        System.setProperty("java.awt.headless", "true");
        // PDFBox's own warnings about a damaged file would run into the
        // server's console; the one line below says what went wrong.
        System.setProperty("org.apache.commons.logging.Log", "org.apache.commons.logging.impl.NoOpLog");
        if (args.length != 3) {
            err.println("insert_pdf: usage: java -jar insert_pdf.jar INPUT OUTPUT IMAGE");
            return USAGE;
        }
        try {
            stamp(Paths.get(args[0]), Paths.get(args[1]), Paths.get(args[2]));
            return 0;
        } catch (Refusal refusal) {
            err.println("insert_pdf: " + oneLine(refusal.getMessage()));
            return refusal.exitCode;
        } catch (OutOfMemoryError e) {
            err.println("insert_pdf: " + oneLine(args[0]) + ": there is not enough memory to stamp it");
            return CANNOT_WRITE;
        } catch (Throwable e) {
            // Every failure that INPUT or IMAGE can cause is a refusal above;
            // this is the program's own, and still one line.
            err.println("insert_pdf: " + oneLine(args[0]) + ": cannot be stamped (" + oneLine(reason(e)) + ")");
            return CANNOT_WRITE;
        }
    }

    static void stamp(Path input, Path output, Path imagePath) throws Refusal {
        Path temporary = temporaryFolder();
        removeStaleParts(temporary);
        requirePdfHeader(input);
        BufferedImage image = readImage(imagePath);
        if (Files.exists(output) && !Files.isRegularFile(output))
            throw new Refusal(CANNOT_WRITE, output + ": not a file that can be replaced");
        Path folder = output.toAbsolutePath().getParent();
        if (folder == null || !Files.isDirectory(folder))
            throw new Refusal(CANNOT_WRITE, output + ": cannot be written (its folder does not exist)");
        try (PendingFile part = PendingFile.create(temporary, output)) {
            writeStamped(input, image, part);
            try {
                part.replace(output);
            } catch (IOException | RuntimeException e) {
                throw new Refusal(CANNOT_WRITE, output + ": cannot be written (" + reason(e) + ")");
            }
        }
    }

    static Path temporaryFolder() throws Refusal {
        String name = System.getProperty("java.io.tmpdir");
        Path folder = name == null || name.isEmpty() ? null : Paths.get(name);
        if (folder == null || !Files.isDirectory(folder))
            throw new Refusal(CANNOT_WRITE, "the temporary folder " + name + " does not exist");
        return folder;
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
        } catch (IOException | RuntimeException | StackOverflowError e) {
            throw new Refusal(BAD_IMAGE, path + ": the image cannot be read (" + reason(e) + ")");
        }
        if (image == null)
            throw new Refusal(BAD_IMAGE, path + ": not an image in a format the JDK reads");
        return image;
    }

    // The whole walk through INPUT: parsing it, finding its first page,
    // drawing on it, and writing the document into `part`. PDFBox follows a
    // page tree and nested arrays and dictionaries by recursion and answers
    // a broken structure (a /Count that does not fit the tree, a page that
    // is not of /Type /Page, a loop of /Kids or /Parent) with a runtime
    // exception or a stack overflow; each of them is a refusal of INPUT.
    static void writeStamped(Path input, BufferedImage image, PendingFile part) throws Refusal {
        PDDocument document = null;
        try {
            document = load(input);
            checkPageTree(document, input);
            drawOnFirstPage(document, image, input);
            trueLengths(document, input);
        } catch (IOException | RuntimeException e) {
            closeQuietly(document);
            throw new Refusal(BAD_INPUT, input + ": damaged PDF (" + reason(e) + ")");
        } catch (StackOverflowError e) {
            closeQuietly(document);
            throw new Refusal(BAD_INPUT, input + ": damaged PDF (its objects nest too deeply or refer to each other in a loop)");
        }
        try {
            document.save(part.stream());
        } catch (IOException e) {
            throw new Refusal(CANNOT_WRITE, part.output + ": cannot be written (" + reason(e) + ")");
        } catch (RuntimeException e) {
            throw new Refusal(BAD_INPUT, input + ": damaged PDF (" + reason(e) + ")");
        } catch (StackOverflowError e) {
            throw new Refusal(BAD_INPUT, input + ": damaged PDF (its objects nest too deeply to be written)");
        } finally {
            closeQuietly(document);
        }
    }

    // Strictly: a file that PDFBox would have to guess at (a broken
    // cross-reference table, a truncated file) comes back "repaired" with
    // whatever it could find, which may be less than the file held. Such a
    // file is refused and keeps what it has.
    static PDDocument load(Path input) throws Refusal, IOException {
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
        } catch (IOException | RuntimeException | StackOverflowError e) {
            closeQuietly(source);
            throw e;
        }
        try {
            int pages = document.getNumberOfPages();
            String problem = document.isEncrypted() ? "encrypted; it is not stamped"
                    : pages == 0 ? "the document has no page"
                    : pages < 0 ? "damaged PDF (its page tree counts " + pages + " pages)" : null;
            if (problem != null) throw new Refusal(BAD_INPUT, input + ": " + problem);
        } catch (Refusal | RuntimeException | StackOverflowError e) {
            closeQuietly(document);
            throw e;
        }
        return document;
    }

    static void closeQuietly(Closeable closeable) {
        if (closeable == null) return;
        try {
            closeable.close();
        } catch (IOException | RuntimeException ignored) {
            // The refusal is what matters.
        }
    }

    static void drawOnFirstPage(PDDocument document, BufferedImage image, Path input) throws IOException {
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
        PDImageXObject stamp = LosslessFactory.createFromImage(document, image);
        // Append, with the graphics state of the page's own content put
        // back first, so that nothing the page left set moves the stamp.
        try (PDPageContentStream content =
                     new PDPageContentStream(document, page, PDPageContentStream.AppendMode.APPEND, true, true)) {
            content.transform(shownToPage(box, rotation));
            content.drawImage(stamp, shownWidth - margin - width, shownHeight - margin - height, width, height);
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

    // The page tree as a reader needs it, walked with a stack of its own: a
    // root of /Type /Pages that has no /Parent, each node's /Kids an array
    // of references to dictionaries of /Type /Pages (with /Kids of their
    // own) or /Type /Page (without), each kid's /Parent its node, and no
    // node reached twice. PDFBox itself looks only as far as the first
    // page, and would write a tree that other readers have to repair.
    static void checkPageTree(PDDocument document, Path input) throws Refusal {
        COSBase root = document.getDocumentCatalog().getCOSObject().getDictionaryObject(COSName.PAGES);
        if (!isNode(root, COSName.PAGES) || ((COSDictionary) root).containsKey(COSName.PARENT))
            throw damaged(input, "its page tree has no proper root");
        Set<COSBase> seen = Collections.newSetFromMap(new IdentityHashMap<>());
        Deque<COSDictionary> pending = new ArrayDeque<>();
        pending.push((COSDictionary) root);
        seen.add(root);
        while (!pending.isEmpty()) {
            COSDictionary node = pending.pop();
            COSBase kids = node.getDictionaryObject(COSName.KIDS);
            if (!(kids instanceof COSArray)) throw damaged(input, "a node of its page tree has no /Kids");
            for (COSBase reference : (COSArray) kids) {
                COSBase kid = reference instanceof COSObject ? ((COSObject) reference).getObject() : null;
                boolean inner = isNode(kid, COSName.PAGES);
                if (!inner && !isNode(kid, COSName.PAGE))
                    throw damaged(input, "a kid in its page tree is not a page or pages object");
                COSDictionary child = (COSDictionary) kid;
                if (child.getDictionaryObject(COSName.PARENT) != node)
                    throw damaged(input, "a kid in its page tree does not name its node as /Parent");
                if (!seen.add(child)) throw damaged(input, "its page tree holds a page or node twice, or a loop");
                if (inner) {
                    pending.push(child);
                } else {
                    if (child.containsKey(COSName.KIDS)) throw damaged(input, "a page in its page tree has /Kids");
                    checkContent(child, input);
                }
            }
        }
    }

    // A page's /Contents is a stream or an array of streams, which together
    // are one run of operands and operators: strings and hexadecimal
    // strings closed, arrays and dictionaries closed in the order opened,
    // nothing closed that was not open. On a page whose content does not
    // end where it should, the stamp appended to it would be swallowed by
    // an open string, or cut off by a reader that stops at the fault.
    static void checkContent(COSDictionary page, Path input) throws Refusal {
        COSBase contents = page.getDictionaryObject(COSName.CONTENTS);
        List<COSStream> streams = new ArrayList<>();
        if (contents instanceof COSStream) {
            streams.add((COSStream) contents);
        } else if (contents instanceof COSArray) {
            for (COSBase item : (COSArray) contents) {
                COSBase stream = item instanceof COSObject ? ((COSObject) item).getObject() : item;
                if (!(stream instanceof COSStream)) throw damaged(input, "a page's /Contents holds something other than streams");
                streams.add((COSStream) stream);
            }
        } else if (contents != null) {
            throw damaged(input, "a page's /Contents is neither a stream nor an array of streams");
        }
        ByteArrayOutputStream joined = new ByteArrayOutputStream();
        for (COSStream stream : streams) {
            try (InputStream data = stream.createInputStream()) {
                data.transferTo(joined);
            } catch (IOException e) {
                throw damaged(input, "a page's content cannot be decoded: " + reason(e));
            }
            joined.write('\n');
        }
        String fault = contentFault(joined.toByteArray());
        if (fault != null) throw damaged(input, "a page's content " + fault);
    }

    static boolean isWhite(int c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
    }

    static boolean isDelimiter(int c) {
        return isWhite(c) || "()<>[]{}/%".indexOf(c) >= 0;
    }

    // What is wrong with a run of content, or null.
    static String contentFault(byte[] c) {
        Deque<Character> open = new ArrayDeque<>();
        int i = 0, n = c.length;
        while (i < n) {
            int b = c[i] & 0xff;
            if (isWhite(b)) {
                ++i;
            } else if (b == '%') {
                while (i < n && c[i] != '\n' && c[i] != '\r') ++i;
            } else if (b == '(') {
                int level = 0;
                for (;; ++i) {
                    if (i >= n) return "ends inside a string";
                    if (c[i] == '\\') ++i;
                    else if (c[i] == '(') ++level;
                    else if (c[i] == ')' && --level == 0) break;
                }
                ++i;
            } else if (b == '<' && i + 1 < n && c[i + 1] == '<') {
                open.push('<');
                i += 2;
            } else if (b == '>' && i + 1 < n && c[i + 1] == '>') {
                if (open.isEmpty() || open.pop() != '<') return "closes a dictionary that is not open";
                i += 2;
            } else if (b == '<') {
                for (++i;; ++i) {
                    if (i >= n) return "ends inside a hexadecimal string";
                    if (c[i] == '>') break;
                    if (!isWhite(c[i]) && Character.digit(c[i], 16) < 0) return "has a hexadecimal string of other characters";
                }
                ++i;
            } else if (b == '[') {
                open.push('[');
                ++i;
            } else if (b == ']') {
                if (open.isEmpty() || open.pop() != '[') return "closes an array that is not open";
                ++i;
            } else if (b == ')' || b == '>') {
                return "has a stray " + (char) b;
            } else if (b == '{' || b == '}') {
                ++i;
            } else {
                int start = i;
                for (++i; i < n && !isDelimiter(c[i] & 0xff); ++i) {}
                if (!fitsIfInteger(c, start, i)) return "has an integer out of range";
                // An inline image's data runs from one blank after ID up to
                // EI between blanks.
                if (i - start == 2 && c[start] == 'I' && c[start + 1] == 'D') {
                    ++i;
                    while (i < n && !(isWhite(c[i - 1] & 0xff) && c[i] == 'E' && i + 1 < n && c[i + 1] == 'I'
                                      && (i + 2 == n || isWhite(c[i + 2] & 0xff)))) ++i;
                    if (i >= n) return "ends inside an inline image";
                    i += 2;
                }
            }
        }
        return open.isEmpty() ? null : "ends inside an array or dictionary";
    }

    // A token of digits, signed or not, reads as an integer; readers take
    // in 64 bits of it.
    static boolean fitsIfInteger(byte[] c, int start, int end) {
        int digits = start < end && (c[start] == '+' || c[start] == '-') ? start + 1 : start;
        if (digits == end) return true;
        for (int i = digits; i < end; ++i)
            if (c[i] < '0' || c[i] > '9') return true;
        try {
            Long.parseLong(new String(c, start, end - start, StandardCharsets.ISO_8859_1));
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    static boolean isNode(COSBase object, COSName type) {
        return object instanceof COSDictionary && !(object instanceof COSStream)
                && type.equals(((COSDictionary) object).getDictionaryObject(COSName.TYPE));
    }

    static Refusal damaged(Path input, String why) {
        return new Refusal(BAD_INPUT, input + ": damaged PDF (" + why + ")");
    }

    // The filters every reader decodes; a stream whose data they cannot
    // decode is damaged. Image codecs (DCT, JPX, JBIG2, CCITT) are left to
    // the reader that shows the image.
    static final Set<String> GENERAL_FILTERS = Set.of("FlateDecode", "Fl", "LZWDecode", "LZW", "ASCII85Decode", "A85",
            "ASCIIHexDecode", "AHx", "RunLengthDecode", "RL");

    // PDFBox reads a stream whose /Length is wrong (past the end of the
    // file, or short of its endstream) up to its endstream, but keeps the
    // /Length it was given, and writes it out with the data it read. So
    // every stream the document holds gets the length of its data before it
    // is written, and one whose data does not decode is refused. This walk
    // also reads every object once, so that a damaged one is found here, as
    // INPUT's fault, rather than while writing. It keeps a stack of its own
    // and passes each object once: nesting and loops cost it nothing.
    static void trueLengths(PDDocument document, Path input) throws IOException, Refusal {
        // Each item with how deep it lies in the object that holds it.
        Deque<COSBase> pending = new ArrayDeque<>();
        Deque<Integer> depths = new ArrayDeque<>();
        Set<COSBase> seen = Collections.newSetFromMap(new IdentityHashMap<>());
        pending.push(document.getDocument().getTrailer());
        depths.push(0);
        while (!pending.isEmpty()) {
            COSBase item = pending.pop();
            int depth = depths.pop();
            if (item instanceof COSObject) {
                item = ((COSObject) item).getObject();
                depth = 0;
            }
            if (item == null || !seen.add(item)) continue;
            if (depth > MAX_NESTING)
                throw damaged(input, "an object nests arrays and dictionaries more than " + MAX_NESTING + " levels deep");
            if (item instanceof COSFloat && !(Math.abs(((COSFloat) item).doubleValue()) < LARGEST_NUMBER))
                throw damaged(input, "a number is out of range");
            if (item instanceof COSStream) {
                COSStream stream = (COSStream) item;
                setTrueLength(stream);
                if (decodesGenerally(stream)) requireDecodes(stream, input);
            }
            if (item instanceof COSDictionary) {
                for (COSBase value : ((COSDictionary) item).getValues()) {
                    pending.push(value);
                    depths.push(depth + 1);
                }
            } else if (item instanceof COSArray) {
                for (COSBase value : (COSArray) item) {
                    pending.push(value);
                    depths.push(depth + 1);
                }
            }
        }
    }

    static void setTrueLength(COSStream stream) throws IOException {
        long length = count(stream.createRawInputStream());
        COSBase claimed = stream.getDictionaryObject(COSName.LENGTH);
        if (!(claimed instanceof COSInteger) || ((COSInteger) claimed).longValue() != length)
            stream.setLong(COSName.LENGTH, length);
    }

    static boolean decodesGenerally(COSStream stream) {
        COSBase filters = stream.getFilters();
        if (filters instanceof COSName) return GENERAL_FILTERS.contains(((COSName) filters).getName());
        if (!(filters instanceof COSArray) || ((COSArray) filters).size() == 0) return false;
        for (COSBase filter : (COSArray) filters) {
            if (filter instanceof COSObject) filter = ((COSObject) filter).getObject();
            if (!(filter instanceof COSName) || !GENERAL_FILTERS.contains(((COSName) filter).getName())) return false;
        }
        return true;
    }

    // PDFBox decodes Flate data leniently: a stream cut short, or broken
    // after its first bytes, gives what could be had. Data of Flate alone
    // is decoded here strictly, to its end; a chain of filters is decoded
    // by PDFBox.
    static void requireDecodes(COSStream stream, Path input) throws Refusal {
        COSBase filters = stream.getFilters();
        boolean flate = filters instanceof COSName
                && (COSName.FLATE_DECODE.equals(filters) || COSName.FLATE_DECODE_ABBREVIATION.equals(filters));
        try {
            if (flate) inflateToTheEnd(stream);
            else count(stream.createInputStream());
        } catch (IOException | DataFormatException e) {
            throw damaged(input, "the data of a stream cannot be decoded: " + reason(e));
        }
    }

    static void inflateToTheEnd(COSStream stream) throws IOException, DataFormatException {
        Inflater inflater = new Inflater();
        byte[] in = new byte[65536], out = new byte[65536];
        try (InputStream data = stream.createRawInputStream()) {
            while (!inflater.finished()) {
                if (inflater.needsInput()) {
                    int n = data.read(in);
                    if (n <= 0) throw new IOException("the compressed data ends before its end");
                    inflater.setInput(in, 0, n);
                }
                if (inflater.needsDictionary()) throw new IOException("the compressed data needs a preset dictionary");
                inflater.inflate(out);
            }
        } finally {
            inflater.end();
        }
    }

    static long count(InputStream data) throws IOException {
        long length = 0;
        byte[] buffer = new byte[65536];
        try (data) {
            for (int n; (n = data.read(buffer)) > 0;)
                length += n;
        }
        return length;
    }

    // The document as it is written: a file in the temporary folder, named
    // after the process, locked while it is written and put in place of
    // OUTPUT when it is complete. An end of the JVM that runs no code of its
    // own (a crash when native memory runs out, a kill) leaves it there, and
    // never anything beside OUTPUT; the next start removes it.
    static final class PendingFile implements Closeable {
        final Path path, output;
        final FileChannel channel;
        boolean placed;

        private PendingFile(Path path, Path output, FileChannel channel) {
            this.path = path;
            this.output = output;
            this.channel = channel;
        }

        static PendingFile create(Path folder, Path output) throws Refusal {
            Path path = null;
            FileChannel channel = null;
            try {
                path = Files.createTempFile(folder, PART_PREFIX + ProcessHandle.current().pid() + "-", PART_SUFFIX);
                channel = FileChannel.open(path, StandardOpenOption.WRITE);
                // Held until this process ends, however it ends: a later
                // start sees the file is in use.
                channel.lock();
                return new PendingFile(path, output, channel);
            } catch (IOException | RuntimeException e) {
                closeQuietly(channel);
                deleteQuietly(path);
                throw new Refusal(CANNOT_WRITE, output + ": cannot be written (the temporary folder " + folder
                        + " cannot take its file: " + reason(e) + ")");
            }
        }

        // PDFBox closes what it writes to; that only flushes here, since
        // closing the channel would give up the lock.
        OutputStream stream() {
            return new FilterOutputStream(new BufferedOutputStream(Channels.newOutputStream(channel), 65536)) {
                @Override
                public void write(byte[] bytes, int offset, int length) throws IOException {
                    out.write(bytes, offset, length);
                }

                @Override
                public void close() throws IOException {
                    out.flush();
                }
            };
        }

        // On OUTPUT's own file system the complete file is renamed over it,
        // which replaces it in one step: OUTPUT is the old file or the
        // stamped one, whatever happens. Across file systems the file is
        // copied over OUTPUT in one call, with nothing beside it.
        void replace(Path output) throws IOException {
            channel.force(true);
            keepPermissions(path, output);
            try {
                Files.move(path, output, StandardCopyOption.ATOMIC_MOVE);
            } catch (AtomicMoveNotSupportedException e) {
                Files.copy(path, output, StandardCopyOption.REPLACE_EXISTING);
            }
            placed = true;
        }

        @Override
        public void close() {
            closeQuietly(channel);
            if (!placed || Files.exists(path, LinkOption.NOFOLLOW_LINKS)) deleteQuietly(path);
        }
    }

    static void deleteQuietly(Path path) {
        if (path == null) return;
        try {
            Files.deleteIfExists(path);
        } catch (IOException | RuntimeException ignored) {
            // Nothing more can be done about a file that cannot be removed.
        }
    }

    // A part whose process no longer runs and that nobody holds locked was
    // left by a JVM that ended without cleaning up.
    static void removeStaleParts(Path folder) {
        try (DirectoryStream<Path> parts = Files.newDirectoryStream(folder, PART_PREFIX + "*" + PART_SUFFIX)) {
            for (Path part : parts)
                if (isStale(part)) deleteQuietly(part);
        } catch (IOException | RuntimeException ignored) {
            // A folder that cannot be listed keeps what it has.
        }
    }

    static boolean isStale(Path part) {
        String name = part.getFileName().toString();
        int end = name.indexOf('-', PART_PREFIX.length());
        long pid;
        try {
            pid = Long.parseLong(name.substring(PART_PREFIX.length(), end));
        } catch (NumberFormatException | IndexOutOfBoundsException e) {
            return false;
        }
        if (ProcessHandle.of(pid).map(ProcessHandle::isAlive).orElse(false)) return false;
        if (!Files.isRegularFile(part, LinkOption.NOFOLLOW_LINKS)) return false;
        try (FileChannel channel = FileChannel.open(part, StandardOpenOption.READ, LinkOption.NOFOLLOW_LINKS)) {
            FileLock lock = channel.tryLock(0, Long.MAX_VALUE, true);
            if (lock == null) return false;
            lock.release();
            return true;
        } catch (IOException | OverlappingFileLockException e) {
            return false;
        }
    }

    // A replaced file keeps its permissions, a new one is readable by all, as
    // a file the program wrote directly would be; a file system without POSIX
    // permissions (Windows) has nothing to keep. They are set only once the
    // document is complete: until then it is the owner's alone, in a
    // temporary folder that others can look into.
    static void keepPermissions(Path part, Path output) throws IOException {
        try {
            Set<PosixFilePermission> permissions = Files.exists(output) ? Files.getPosixFilePermissions(output)
                    : PosixFilePermissions.fromString("rw-r--r--");
            Files.setPosixFilePermissions(part, permissions);
        } catch (UnsupportedOperationException ignored) {
            // The file system's defaults stand.
        }
    }

    static String reason(Throwable e) {
        if (e instanceof NoSuchFileException) return "no such file";
        if (e instanceof AccessDeniedException) return "permission denied";
        if (e instanceof NotDirectoryException || e.getCause() instanceof NotDirectoryException)
            return "not a folder";
        String message = e.getMessage();
        if (message == null || message.isEmpty()) return e.getClass().getSimpleName();
        return message.length() <= REASON_LENGTH ? message : message.substring(0, REASON_LENGTH) + "...";
    }

    static String oneLine(String text) {
        return text == null ? "" : text.replaceAll("[\\r\\n]+", " ");
    }

    private InsertPdf() {}
}
