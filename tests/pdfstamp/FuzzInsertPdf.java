// Mutation fuzzing of insert_pdf.jar, all in one JVM: the program's run()
// is called as main() calls it, once per input, with standard output and
// error caught.
//
//     java -Djava.io.tmpdir=DIR -cp insert_pdf.jar:pdf_test_tools.jar FuzzInsertPdf
//          --runs N --seed S --work DIR --image IMAGE --qpdf QPDF SEED.pdf...
//
// The seeds are the PDFs named and a few hostile ones made here (nesting
// thousands of levels deep, loops in the page tree and through /Parent, a
// negative /Count, a misspelt /Type, a stream of a bogus /Length). Most
// inputs are a seed taken apart into its objects, one to four of them
// changed (bytes, numbers, names, references, nesting, whole objects), and
// put together again with a cross-reference table that fits, so that they
// get past the parser; the others are a seed's bytes changed as they are.
//
// Every input must end in one of two ways:
//   - exit 0, nothing printed, and OUTPUT a PDF that passes qpdf --check;
//   - a refusal of INPUT (2), or of the memory it needs (4), with exactly
//     one line "insert_pdf: ..." on standard error and OUTPUT, an exported
//     copy as the handler hands it over, byte for byte as it was.
// Either way nothing is left beside OUTPUT nor in the temporary folder, and
// nothing escapes run(). An input that breaks this is kept in DIR/findings
// with a note of what went wrong; the run goes on and fails at the end.
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

public final class FuzzInsertPdf {
    // A PDF taken apart: its objects by number, and the number of its root.
    static final class Pdf {
        final TreeMap<Integer, String> objects = new TreeMap<>();
        int root = 1;

        Pdf copy() {
            Pdf copy = new Pdf();
            copy.objects.putAll(objects);
            copy.root = root;
            return copy;
        }
    }

    static final String CATALOG = "<< /Type /Catalog /Pages 2 0 R >>";
    static final String ONE_KID = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    static final String PAGE = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
    static final String CONTENT = "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream";

    static final String[] TOKENS = {"[", "]", "<<", ">>", "(", ")", "<", ">", "/", " R", " 0 R", " obj", "endobj",
            "stream\n", "\nendstream", "null", "true", "%", "\\", "/Type /Page", "/Type /Pages", "/Kids [2 0 R]",
            "/Parent 3 0 R", "/Count -5", "/Count 0", "/Count 99999999999", "/Length 99999999999", "/Length -1",
            "/Contents 2 0 R", "/Resources 1 0 R", "/MediaBox [0 0 0 0]", "/CropBox [1 2]", "/Rotate 45",
            "/Filter /FlateDecode", "/Filter [/ASCIIHexDecode /FlateDecode]", "/DecodeParms << /Predictor 15 >>"};
    static final String[] NUMBERS = {"0", "-1", "-5", "1", "2", "3", "255", "65536", "2147483647", "2147483648",
            "-2147483649", "99999999999", "9223372036854775808", "1e308", "-0.0", "3.4e39", ".5", "1.", "NaN"};
    static final String[] NAMES = {"/Type", "/Page", "/Pages", "/Catalog", "/Kids", "/Parent", "/Count", "/Contents",
            "/Resources", "/MediaBox", "/CropBox", "/Rotate", "/Length", "/Filter", "/FlateDecode", "/Font",
            "/XObject", "/Subtype", "/Image", "/Pgae", "/"};
    static final int[] DEPTHS = {10, 100, 1000, 3000, 20000};

    static final Pattern OBJECT = Pattern.compile("(\\d+)\\s+(\\d+)\\s+obj\\b(.*?)endobj", Pattern.DOTALL);
    static final Pattern ROOT = Pattern.compile("/Root\\s+(\\d+)\\s+\\d+\\s+R");
    static final Pattern NUMBER = Pattern.compile("[-+]?\\d+(\\.\\d*)?");
    static final Pattern REFERENCE = Pattern.compile("(\\d+)\\s+0\\s+R");
    static final Pattern NAME = Pattern.compile("/[A-Za-z]+");

    final Random random;
    final Path work, temporary, image, qpdf, findings;
    final List<byte[]> seeds = new ArrayList<>();
    final List<Pdf> parsedSeeds = new ArrayList<>();
    int stamped, refused, found;

    FuzzInsertPdf(long seed, Path work, Path image, Path qpdf) {
        this.random = new Random(seed);
        this.work = work;
        this.temporary = Paths.get(System.getProperty("java.io.tmpdir"));
        this.image = image;
        this.qpdf = qpdf;
        this.findings = work.resolve("findings");
    }

    public static void main(String[] args) throws Exception {
        long runs = 1000, seed = 1;
        Path work = null, image = null, qpdf = Paths.get("qpdf");
        List<Path> seedFiles = new ArrayList<>();
        for (int i = 0; i < args.length; ++i) {
            String option = args[i];
            boolean valued = option.startsWith("--") && i + 1 < args.length;
            if (option.equals("--runs") && valued) runs = Long.parseLong(args[++i]);
            else if (option.equals("--seed") && valued) seed = Long.parseLong(args[++i]);
            else if (option.equals("--work") && valued) work = Paths.get(args[++i]);
            else if (option.equals("--image") && valued) image = Paths.get(args[++i]);
            else if (option.equals("--qpdf") && valued) qpdf = Paths.get(args[++i]);
            else if (option.startsWith("--")) usage("unknown option " + option);
            else seedFiles.add(Paths.get(option));
        }
        if (work == null || image == null) usage("--work and --image are needed");
        FuzzInsertPdf fuzz = new FuzzInsertPdf(seed, work, image, qpdf);
        for (Path file : seedFiles) fuzz.addSeed(Files.readAllBytes(file));
        for (List<String> objects : hostile()) fuzz.addSeed(assemble(pdf(objects)));
        for (long run = 0; run < runs; ++run) fuzz.runOne(run);
        System.out.println("fuzz_insert_pdf: " + runs + " inputs from seed " + seed + ": " + fuzz.stamped
                + " stamped, " + fuzz.refused + " refused, " + fuzz.found + " finding(s)"
                + (fuzz.found > 0 ? " in " + fuzz.findings : ""));
        System.exit(fuzz.found == 0 ? 0 : 1);
    }

    static void usage(String problem) {
        System.err.println("fuzz_insert_pdf: " + problem + "\nusage: FuzzInsertPdf --runs N --seed S --work DIR"
                + " --image IMAGE [--qpdf QPDF] SEED.pdf...");
        System.exit(2);
    }

    static List<List<String>> hostile() {
        String deepArrays = "[".repeat(3000) + "]".repeat(3000);
        String deepDictionaries = "<< /A ".repeat(3000) + ">> ".repeat(3000);
        return List.of(
                List.of(CATALOG, ONE_KID, PAGE.replace(">>", "/Deep " + deepArrays + " >>"), CONTENT),
                List.of(CATALOG, ONE_KID, PAGE.replace(">>", "/Deep " + deepDictionaries + " >>"), CONTENT),
                List.of(CATALOG, ONE_KID, "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>"),
                List.of(CATALOG, ONE_KID.replace(">>", "/Parent 5 0 R >>"), PAGE, CONTENT,
                        "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>"),
                List.of(CATALOG, ONE_KID.replace("/Count 1", "/Count -5"), PAGE, CONTENT),
                List.of(CATALOG, ONE_KID, PAGE.replace("/Type /Page", "/Type /Pgae"), CONTENT),
                List.of(CATALOG, ONE_KID, PAGE, CONTENT.replace("/Length 8", "/Length 99999999999")));
    }

    static Pdf pdf(List<String> objects) {
        Pdf pdf = new Pdf();
        for (int i = 0; i < objects.size(); ++i) pdf.objects.put(i + 1, objects.get(i));
        return pdf;
    }

    void addSeed(byte[] bytes) {
        seeds.add(bytes);
        Pdf pdf = parse(bytes);
        if (!pdf.objects.isEmpty()) parsedSeeds.add(pdf);
    }

    static Pdf parse(byte[] bytes) {
        String text = new String(bytes, StandardCharsets.ISO_8859_1);
        Pdf pdf = new Pdf();
        Matcher object = OBJECT.matcher(text);
        while (object.find()) pdf.objects.put(Integer.parseInt(object.group(1)), object.group(3));
        Matcher root = ROOT.matcher(text);
        if (root.find()) pdf.root = Integer.parseInt(root.group(1));
        return pdf;
    }

    // The objects in order, each where the cross-reference table says.
    static byte[] assemble(Pdf pdf) {
        StringBuilder out = new StringBuilder("%PDF-1.4\n%\u00e2\u00e3\u00cf\u00d3\n");
        int size = pdf.objects.isEmpty() ? 1 : pdf.objects.lastKey() + 1;
        long[] offsets = new long[size];
        for (var entry : pdf.objects.entrySet()) {
            offsets[entry.getKey()] = out.length();
            out.append(entry.getKey()).append(" 0 obj\n").append(entry.getValue()).append("\nendobj\n");
        }
        long xref = out.length();
        out.append("xref\n0 ").append(size).append('\n');
        for (int i = 0; i < size; ++i)
            out.append(i == 0 || offsets[i] == 0 ? String.format("%010d 65535 f \n", 0)
                                                 : String.format("%010d 00000 n \n", offsets[i]));
        out.append("trailer\n<< /Size ").append(size).append(" /Root ").append(pdf.root).append(" 0 R >>\nstartxref\n")
                .append(xref).append("\n%%EOF\n");
        return out.toString().getBytes(StandardCharsets.ISO_8859_1);
    }

    byte[] mutate() {
        if (parsedSeeds.isEmpty() || random.nextInt(100) < 15) return mutateBytes(seeds.get(random.nextInt(seeds.size())));
        Pdf pdf = parsedSeeds.get(random.nextInt(parsedSeeds.size())).copy();
        for (int changes = 1 + random.nextInt(4); changes > 0; --changes) mutateObject(pdf);
        return assemble(pdf);
    }

    byte[] mutateBytes(byte[] seed) {
        StringBuilder text = new StringBuilder(new String(seed, StandardCharsets.ISO_8859_1));
        for (int changes = 1 + random.nextInt(3); changes > 0 && text.length() > 0; --changes) {
            int at = random.nextInt(text.length());
            switch (random.nextInt(3)) {
            case 0:
                text.setCharAt(at, (char) (text.charAt(at) ^ (1 << random.nextInt(8))));
                break;
            case 1:
                text.delete(at, Math.min(text.length(), at + 1 + random.nextInt(16)));
                break;
            default:
                text.insert(at, pick(TOKENS));
            }
        }
        return text.toString().getBytes(StandardCharsets.ISO_8859_1);
    }

    void mutateObject(Pdf pdf) {
        List<Integer> numbers = new ArrayList<>(pdf.objects.keySet());
        int number = numbers.get(random.nextInt(numbers.size()));
        String body = pdf.objects.get(number);
        int at = body.isEmpty() ? 0 : random.nextInt(body.length());
        switch (random.nextInt(10)) {
        case 0:  // a bit
            if (!body.isEmpty())
                body = body.substring(0, at) + (char) (body.charAt(at) ^ (1 << random.nextInt(8))) + body.substring(at + 1);
            break;
        case 1:  // a stretch gone
            body = body.substring(0, at) + body.substring(Math.min(body.length(), at + 1 + random.nextInt(16)));
            break;
        case 2:  // a token put in
            body = body.substring(0, at) + " " + pick(TOKENS) + " " + body.substring(at);
            break;
        case 3:
            body = replaceOne(body, NUMBER, pick(NUMBERS));
            break;
        case 4:  // a reference to another object, or to none
            body = replaceOne(body, REFERENCE, (random.nextInt(8) == 0 ? 999 : pick(numbers)) + " 0 R");
            break;
        case 5:
            body = replaceOne(body, NAME, pick(NAMES));
            break;
        case 6: {  // nesting
            int depth = DEPTHS[random.nextInt(DEPTHS.length)];
            String nest = random.nextBoolean() ? "[".repeat(depth) + "]".repeat(depth)
                                               : "<< /A ".repeat(depth) + ">> ".repeat(depth);
            int close = body.lastIndexOf(">>");
            body = close >= 0 ? body.substring(0, close) + " /Nest " + nest + " " + body.substring(close)
                              : body.substring(0, at) + " " + nest + " " + body.substring(at);
            break;
        }
        case 7:  // another object's body
            body = pdf.objects.get(pick(numbers));
            break;
        case 8:  // the object gone
            if (pdf.objects.size() > 1) {
                pdf.objects.remove(number);
                return;
            }
            break;
        default:  // a stretch of the object repeated
            int end = Math.min(body.length(), at + 1 + random.nextInt(64));
            body = body.substring(0, end) + body.substring(at, end) + body.substring(end);
        }
        pdf.objects.put(number, body);
    }

    String replaceOne(String body, Pattern pattern, String replacement) {
        List<int[]> spans = new ArrayList<>();
        Matcher m = pattern.matcher(body);
        while (m.find()) spans.add(new int[] {m.start(), m.end()});
        if (spans.isEmpty()) return body;
        int[] span = spans.get(random.nextInt(spans.size()));
        return body.substring(0, span[0]) + replacement + body.substring(span[1]);
    }

    String pick(String[] choices) {
        return choices[random.nextInt(choices.length)];
    }

    int pick(List<Integer> choices) {
        return choices.get(random.nextInt(choices.size()));
    }

    void runOne(long run) throws IOException, InterruptedException {
        byte[] input = mutate();
        Path folder = work.resolve("case");
        Files.createDirectories(folder);
        Path in = folder.resolve("input.pdf"), out = folder.resolve("export.pdf");
        Files.write(in, input);
        byte[] exported = "the exported copy".getBytes(StandardCharsets.US_ASCII);
        Files.write(out, exported);

        ByteArrayOutputStream caught = new ByteArrayOutputStream();
        PrintStream capture = new PrintStream(caught, true, StandardCharsets.UTF_8);
        PrintStream err = System.err, stdout = System.out;
        System.setErr(capture);
        System.setOut(capture);
        int code;
        String problem = null;
        try {
            code = InsertPdf.run(new String[] {in.toString(), out.toString(), image.toString()}, capture);
        } catch (Throwable e) {
            code = -1;
            ByteArrayOutputStream trace = new ByteArrayOutputStream();
            e.printStackTrace(new PrintStream(trace, true, StandardCharsets.UTF_8));
            problem = "escaped run(): " + trace.toString(StandardCharsets.UTF_8);
        } finally {
            System.setErr(err);
            System.setOut(stdout);
        }
        String printed = caught.toString(StandardCharsets.UTF_8);

        if (problem == null) problem = leftovers(folder, in, out);
        if (problem == null && code == 0) {
            ++stamped;
            if (!printed.isEmpty()) problem = "stamped, but printed: " + printed;
            else problem = qpdfProblem(out);
        } else if (problem == null) {
            ++refused;
            boolean memory = code == InsertPdf.CANNOT_WRITE && printed.contains("not enough memory");
            if (code != InsertPdf.BAD_INPUT && !memory) problem = "exit " + code + " is not a refusal of INPUT";
            else if (!printed.startsWith("insert_pdf: ") || printed.indexOf('\n') != printed.length() - 1)
                problem = "exit " + code + " without exactly one line on standard error";
            else if (!Arrays.equals(Files.readAllBytes(out), exported)) problem = "exit " + code + " changed OUTPUT";
        }
        if (problem != null) keep(run, input, "exit " + code + ": " + problem + "\n--- printed:\n" + printed);
        deleteAll(folder);
    }

    // Anything beside INPUT and OUTPUT, or a part in the temporary folder.
    String leftovers(Path folder, Path in, Path out) throws IOException {
        TreeSet<String> names = new TreeSet<>();
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(folder)) {
            for (Path entry : entries)
                if (!entry.equals(in) && !entry.equals(out)) names.add(entry.getFileName().toString());
        }
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(temporary, InsertPdf.PART_PREFIX + "*")) {
            for (Path entry : entries) names.add(entry.toString());
        }
        if (!Files.isRegularFile(out)) names.add("(OUTPUT is gone)");
        return names.isEmpty() ? null : "left behind: " + names;
    }

    String qpdfProblem(Path pdf) throws IOException, InterruptedException {
        Path report = work.resolve("qpdf.txt");
        Process check = new ProcessBuilder(qpdf.toString(), "--check", pdf.toString())
                .redirectErrorStream(true).redirectOutput(report.toFile()).start();
        int status = check.waitFor();
        String text = new String(Files.readAllBytes(report), StandardCharsets.UTF_8);
        Files.delete(report);
        return status == 0 ? null : "stamped, but qpdf --check ends with " + status + ":\n" + text;
    }

    void keep(long run, byte[] input, String note) throws IOException {
        ++found;
        Files.createDirectories(findings);
        String stem = "finding-" + run;
        Files.write(findings.resolve(stem + ".pdf"), input);
        Files.write(findings.resolve(stem + ".txt"), note.getBytes(StandardCharsets.UTF_8));
        System.out.println("fuzz_insert_pdf: input " + run + ": " + note.lines().findFirst().orElse("")
                + " (" + findings.resolve(stem + ".pdf") + ")");
    }

    static void deleteAll(Path folder) throws IOException {
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(folder)) {
            for (Path entry : entries) Files.delete(entry);
        }
        Files.delete(folder);
    }
}
