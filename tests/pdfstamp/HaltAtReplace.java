// insert_pdf.jar in a JVM that ends abruptly, running nothing more of its own
// (no finally, no shutdown hook), at the moment OUTPUT is about to be
// replaced: the document is then complete wherever the program wrote it. This
// is how a crash of the JVM leaves the files, without relying on native memory
// running out at a given moment.
//
//     java -Djava.security.manager=allow -cp insert_pdf.jar:pdf_test_tools.jar HaltAtReplace INPUT OUTPUT IMAGE
//
// Exits 134, as an aborted JVM does, once OUTPUT is asked to be written.
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.Permission;

public final class HaltAtReplace {
    // There is no other way to stop the JVM at that moment from outside the
    // program.
    @SuppressWarnings("removal")
    public static void main(String[] args) {
        Path output = Paths.get(args[1]).toAbsolutePath().normalize();
        System.setSecurityManager(new SecurityManager() {
            @Override
            public void checkPermission(Permission permission) {}

            @Override
            public void checkPermission(Permission permission, Object context) {}

            @Override
            public void checkWrite(String file) {
                if (Paths.get(file).toAbsolutePath().normalize().equals(output)) Runtime.getRuntime().halt(134);
            }
        });
        InsertPdf.main(args);
    }
}
