// Draws the stamp image that the PDF stamping puts onto a drawing,
// wvxe_img.tif: a red round seal reading 已审核 ("reviewed") under a star,
// on a transparent background.
//
//     java MakeStamp OUTPUT.tif
//
// The characters are drawn as brush strokes from the coordinates below, not
// from a font: a build machine need not have a Chinese font, and the image
// comes out the same on every one.
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Line2D;
import java.awt.geom.Path2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.Iterator;

import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageWriteParam;
import javax.imageio.ImageWriter;
import javax.imageio.stream.ImageOutputStream;

public final class MakeStamp {
    static final int SIZE = 240;
    static final Color SEAL_RED = new Color(204, 20, 28);

    // Each character on a 10 x 10 grid, y downwards: its strokes as lines
    // through the given points, in writing order.
    static final double[][] YI = { // 已
        {1.5, 1.5, 8.5, 1.5, 8.5, 5.0},
        {1.5, 5.0, 8.5, 5.0},
        {1.5, 3.0, 1.5, 8.8, 8.8, 8.8, 9.3, 7.3},
    };
    static final double[][] SHEN = { // 审
        {5.0, 0.2, 5.5, 1.1},
        {1.2, 1.9, 1.0, 3.2},
        {1.2, 1.9, 8.8, 1.9, 8.3, 3.2},
        {2.6, 3.8, 2.6, 7.4},
        {2.6, 3.8, 7.4, 3.8, 7.4, 7.4},
        {2.6, 5.6, 7.4, 5.6},
        {2.6, 7.4, 7.4, 7.4},
        {5.0, 3.0, 5.0, 9.8},
    };
    static final double[][] HE = { // 核
        {0.3, 3.0, 3.8, 3.0},
        {2.0, 0.3, 2.0, 9.8},
        {2.0, 3.3, 0.3, 7.3},
        {2.3, 4.5, 3.6, 5.7},
        {6.9, 0.2, 7.4, 1.1},
        {4.6, 1.9, 9.7, 1.9},
        {6.5, 2.4, 5.0, 4.6, 8.2, 4.2},
        {8.5, 3.1, 4.7, 7.9},
        {8.9, 5.4, 5.7, 9.5},
        {6.9, 6.9, 9.7, 9.7},
    };

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: java MakeStamp OUTPUT.tif");
            System.exit(1);
        }
        writeTiff(draw(), new File(args[0]));
    }

    static BufferedImage draw() {
        BufferedImage image = new BufferedImage(SIZE, SIZE, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_STROKE_CONTROL, RenderingHints.VALUE_STROKE_PURE);
        g.setColor(SEAL_RED);
        double c = SIZE / 2.0;

        g.setStroke(new BasicStroke(10f));
        g.draw(new Ellipse2D.Double(c - 112, c - 112, 224, 224));
        g.setStroke(new BasicStroke(2.5f));
        g.draw(new Ellipse2D.Double(c - 99, c - 99, 198, 198));
        g.fill(star(c, 62, 22));

        double cell = 46, gap = 6, top = 100;
        double left = c - (3 * cell + 2 * gap) / 2;
        g.setStroke(new BasicStroke(5.5f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        double[][][] characters = {YI, SHEN, HE};
        for (int i = 0; i < characters.length; i++)
            drawCharacter(g, characters[i], left + i * (cell + gap), top, cell / 10);

        g.setStroke(new BasicStroke(3f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        g.draw(new Line2D.Double(c - 60, 168, c + 60, 168));
        g.draw(new Line2D.Double(c - 40, 180, c + 40, 180));
        g.dispose();
        return image;
    }

    static void drawCharacter(Graphics2D g, double[][] strokes, double x, double y, double unit) {
        for (double[] stroke : strokes) {
            Path2D.Double path = new Path2D.Double();
            path.moveTo(x + stroke[0] * unit, y + stroke[1] * unit);
            for (int i = 2; i < stroke.length; i += 2) path.lineTo(x + stroke[i] * unit, y + stroke[i + 1] * unit);
            g.draw(path);
        }
    }

    static Path2D star(double cx, double cy, double radius) {
        Path2D.Double path = new Path2D.Double();
        for (int i = 0; i < 10; i++) {
            double r = i % 2 == 0 ? radius : radius * 0.382;
            double angle = -Math.PI / 2 + i * Math.PI / 5;
            double px = cx + r * Math.cos(angle), py = cy + r * Math.sin(angle);
            if (i == 0) path.moveTo(px, py);
            else path.lineTo(px, py);
        }
        path.closePath();
        return path;
    }

    static void writeTiff(BufferedImage image, File file) throws IOException {
        Iterator<ImageWriter> writers = ImageIO.getImageWritersByFormatName("tiff");
        if (!writers.hasNext()) throw new IOException("this JDK writes no TIFF");
        ImageWriter writer = writers.next();
        ImageWriteParam param = writer.getDefaultWriteParam();
        param.setCompressionMode(ImageWriteParam.MODE_EXPLICIT);
        param.setCompressionType("Deflate");
        file.delete();
        try (ImageOutputStream out = ImageIO.createImageOutputStream(file)) {
            writer.setOutput(out);
            writer.write(null, new IIOImage(image, null, null), param);
        } finally {
            writer.dispose();
        }
    }

    private MakeStamp() {}
}
