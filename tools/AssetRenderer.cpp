// Renders the editor's bitmap artwork: the panel surface, the wood for the cheeks and the
// two knob film strips; and the application's 256-pixel desktop icon. Everything is
// procedural and seeded, so every build draws the same pictures.
//
//     KavexTorvaAssetRenderer <artwork folder> <icon folder>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

namespace
{
constexpr auto kPi = juce::MathConstants<float>::pi;

//==============================================================================
// A float plane with the few operations the textures are built from.
struct Plane
{
    Plane (int w, int h)
        : width (w), height (h), values ((size_t) (w * h), 0.0f) {}

    float& at (int x, int y) { return values[(size_t) (y * width + x)]; }
    float at (int x, int y) const { return values[(size_t) (y * width + x)]; }

    void addNoise (juce::Random& random, float amount)
    {
        for (auto& v : values)
            v += (random.nextFloat() - 0.5f) * amount;
    }

    // Running-mean blur along x, wrapping; long kernels turn white noise into brushed streaks.
    void blurHorizontally (int radius)
    {
        std::vector<float> row ((size_t) width);

        for (int y = 0; y < height; ++y)
        {
            float sum = 0.0f;
            for (int k = -radius; k <= radius; ++k)
                sum += at ((k + width) % width, y);

            for (int x = 0; x < width; ++x)
            {
                row[(size_t) x] = sum / (float) (2 * radius + 1);
                sum += at ((x + radius + 1) % width, y) - at ((x - radius + width) % width, y);
            }

            for (int x = 0; x < width; ++x)
                at (x, y) = row[(size_t) x];
        }
    }

    void blurVertically (int radius)
    {
        std::vector<float> column ((size_t) height);

        for (int x = 0; x < width; ++x)
        {
            for (int y = 0; y < height; ++y)
            {
                float sum = 0.0f;
                int count = 0;
                for (int k = juce::jmax (0, y - radius); k <= juce::jmin (height - 1, y + radius); ++k, ++count)
                    sum += at (x, k);
                column[(size_t) y] = sum / (float) count;
            }

            for (int y = 0; y < height; ++y)
                at (x, y) = column[(size_t) y];
        }
    }

    void normalise()
    {
        auto [lo, hi] = std::minmax_element (values.begin(), values.end());
        const auto low = *lo, range = juce::jmax (1.0e-6f, *hi - *lo);
        for (auto& v : values)
            v = (v - low) / range;
    }

    int width, height;
    std::vector<float> values;
};

// Smooth value noise on a lattice, for large-scale variation.
struct ValueNoise
{
    ValueNoise (juce::Random& random, int cells)
        : size (cells), lattice ((size_t) (cells * cells))
    {
        for (auto& v : lattice)
            v = random.nextFloat();
    }

    float sample (float u, float v) const // u, v in lattice cells, wrapping
    {
        const auto x0 = (int) std::floor (u), y0 = (int) std::floor (v);
        const auto fx = smooth (u - (float) x0), fy = smooth (v - (float) y0);
        auto get = [this] (int x, int y)
        { return lattice[(size_t) (wrap (y) * size + wrap (x))]; };
        const auto top = juce::jmap (fx, get (x0, y0), get (x0 + 1, y0));
        const auto bottom = juce::jmap (fx, get (x0, y0 + 1), get (x0 + 1, y0 + 1));
        return juce::jmap (fy, top, bottom);
    }

    float fractal (float u, float v, int octaves) const
    {
        float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
        for (int o = 0; o < octaves; ++o, u *= 2.0f, v *= 2.0f, amplitude *= 0.5f)
        {
            sum += amplitude * sample (u, v);
            total += amplitude;
        }
        return sum / total;
    }

    int wrap (int i) const { return ((i % size) + size) % size; }
    static float smooth (float t) { return t * t * (3.0f - 2.0f * t); }

    int size;
    std::vector<float> lattice;
};

juce::Colour mix (juce::Colour a, juce::Colour b, float t)
{
    return a.interpolatedWith (b, juce::jlimit (0.0f, 1.0f, t));
}

//==============================================================================
// Brushed steel under a soft studio light. The editor lays a black veil of 55 to 80 %
// over this picture, so it is drawn brighter and with more contrast than it will look:
// the streaks and the light have to survive the veil.
juce::Image renderPanelBackground (int width, int height)
{
    juce::Random random (0x7041);

    // Long brushing streaks, and a finer brushing between them.
    Plane streaks (width, height);
    streaks.addNoise (random, 1.0f);
    streaks.blurHorizontally (120);
    streaks.blurVertically (1);
    streaks.normalise();

    Plane brushing (width, height);
    brushing.addNoise (random, 1.0f);
    brushing.blurHorizontally (14);
    brushing.normalise();

    // Unblurred grain, as a photograph of metal shows it.
    Plane grain (width, height);
    grain.addNoise (random, 1.0f);

    const ValueNoise mottle (random, 8);
    juce::Image image (juce::Image::RGB, width, height, false);
    const juce::Colour dark (0xff1d1f23), light (0xffb4b7bd);

    for (int y = 0; y < height; ++y)
    {
        const auto fy = (float) y / (float) height;

        for (int x = 0; x < width; ++x)
        {
            const auto fx = (float) x / (float) width;
            const auto cloud = mottle.fractal (fx * 3.0f, fy * 2.0f, 4);

            // The light stands above the right half: a pool of it there, and the
            // horizontal band in which brushed metal reflects it.
            const auto pool = std::exp (-(juce::square (fx - 0.72f) / 0.18f + juce::square (fy - 0.15f) / 0.5f));
            const auto band = std::exp (-juce::square ((fy - 0.32f) / 0.16f));
            const auto vignetteX = std::pow (std::sin (kPi * juce::jlimit (0.0f, 1.0f, fx)), 0.3f);

            auto t = 0.40f + 0.30f * (streaks.at (x, y) - 0.5f) + 0.16f * (brushing.at (x, y) - 0.5f) + 0.07f * grain.at (x, y) + 0.16f * (cloud - 0.5f);
            t *= (0.62f + 0.30f * pool + 0.16f * band) * (0.8f + 0.2f * vignetteX) * (1.0f - 0.22f * fy);
            image.setPixelAt (x, y, mix (dark, light, t));
        }
    }

    // A machined bevel along the top and bottom edges.
    juce::Graphics g (image);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.fillRect (0, 0, width, 2);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRect (0, height - 3, width, 3);
    return image;
}

//==============================================================================
// Walnut with its grain along x; the loader turns it upright, so the cheeks' grain runs
// from top to bottom. Drawn at density pixels per pixel of the cheek, so that the editor's
// zoom up to that factor draws it without stretching it.
juce::Image renderWood (int length, int breadth, int density)
{
    juce::Random random (0x3d0d);
    const ValueNoise warp (random, 16);

    Plane fibres (length, breadth);
    fibres.addNoise (random, 1.0f);
    fibres.blurHorizontally (40 * density);
    fibres.normalise();

    const juce::Colour deep (0xff3a1d0b), mid (0xff6a3919), pale (0xffa8642f);
    juce::Image image (juce::Image::RGB, length, breadth, false);

    for (int x = 0; x < length; ++x)
    {
        const auto u = (float) x / (float) length;

        for (int y = 0; y < breadth; ++y)
        {
            const auto v = (float) y / (float) breadth;
            // Growth rings bent by slowly varying noise, sharpened into late-wood lines.
            const auto bend = 2.4f * warp.fractal (u * 4.0f, v * 0.7f, 3) + 0.6f * std::sin (u * 2.0f * kPi * 1.5f + v * 2.0f);
            const auto ring = std::sin ((v * 5.5f + bend) * 2.0f * kPi);
            const auto late = std::pow (0.5f + 0.5f * ring, 3.0f);
            const auto figure = warp.fractal (u * 9.0f + 3.1f, v * 2.0f, 3);

            auto colour = mix (pale, mid, 0.35f + 0.45f * figure);
            colour = mix (colour, deep, 0.75f * late + 0.35f * (fibres.at (x, y) - 0.5f));
            image.setPixelAt (x, y, colour);
        }
    }

    // Scattered pores: short dark dashes along the grain.
    juce::Graphics g (image);
    const auto d = (float) density;

    for (int i = 0; i < length * breadth / (90 * density * density); ++i)
    {
        const auto x = random.nextFloat() * (float) length, y = random.nextFloat() * (float) breadth;
        g.setColour (deep.darker (0.6f).withAlpha (0.25f + 0.35f * random.nextFloat()));
        g.drawLine (x, y, x + d * (2.0f + 5.0f * random.nextFloat()), y, 0.8f * d);
    }

    return image;
}

//==============================================================================
struct KnobStyle
{
    juce::Colour capTop, capBottom, pointer;
    float pointerWidth; // fraction of the frame size
};

// The parts of a knob frame that do not turn with the knob: the spun-metal face lit from above.
juce::Image renderSpunFace (int size, const KnobStyle& style)
{
    juce::Random random (0x5b1f + size);
    std::vector<float> rings ((size_t) size * 2);
    for (auto& r : rings)
        r = random.nextFloat();
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 1; i + 1 < rings.size(); ++i)
            rings[i] = (rings[i - 1] + rings[i] + rings[i + 1]) / 3.0f;

    juce::Image face (juce::Image::ARGB, size, size, true);
    const auto centre = (float) size / 2.0f;
    const auto faceRadius = 0.78f * centre;

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto dx = (float) x + 0.5f - centre, dy = (float) y + 0.5f - centre;
            const auto r = std::sqrt (dx * dx + dy * dy);

            if (r > faceRadius + 1.0f)
                continue;

            const auto angle = std::atan2 (dy, dx);
            // Concentric machining reflects the top light in two soft lobes, up and down.
            const auto sheen = std::pow (std::abs (std::sin (angle)), 6.0f) * (dy < 0.0f ? 1.0f : 0.45f);
            const auto ring = rings[(size_t) juce::jlimit (0, (int) rings.size() - 1, (int) (r * 2.0f))];
            const auto vertical = (dy / faceRadius + 1.0f) / 2.0f;

            auto colour = mix (style.capTop, style.capBottom, vertical);
            colour = colour.brighter (0.55f * sheen + 0.12f * (ring - 0.5f));
            const auto edge = juce::jlimit (0.0f, 1.0f, faceRadius + 0.5f - r);
            face.setPixelAt (x, y, colour.withAlpha (edge));
        }
    }

    return face;
}

void drawKnobFrame (juce::Graphics& g, int size, float angle, const juce::Image& face, const KnobStyle& style)
{
    const auto s = (float) size;
    const juce::Point<float> centre{ s / 2.0f, s / 2.0f };
    const auto outer = s / 2.0f;
    auto circle = [&] (float radius)
    { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre); };
    auto along = [&] (float radius, float theta)
    { return centre + juce::Point<float> (radius * std::cos (theta), radius * std::sin (theta)); };

    // The skirt: dark knurled metal, lit from the top.
    g.setGradientFill ({ style.capTop.darker (0.6f), centre.x, 0.0f, style.capBottom.darker (1.4f), centre.x, s, false });
    g.fillEllipse (circle (outer));

    // Knurls turn with the knob; their brightness follows the fixed light above.
    constexpr int kKnurls = 48;
    for (int k = 0; k < kKnurls; ++k)
    {
        const auto theta = angle + (float) k * 2.0f * kPi / (float) kKnurls;
        const auto lit = 0.5f - 0.5f * std::sin (theta); // 1 at the top, 0 at the bottom
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.22f * lit * lit));
        g.drawLine ({ along (0.80f * outer, theta), along (0.985f * outer, theta) }, s * 0.012f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        const auto beside = theta + kPi / (float) kKnurls;
        g.drawLine ({ along (0.80f * outer, beside), along (0.985f * outer, beside) }, s * 0.008f);
    }

    // The step from skirt to face, a crisp dark groove with a lit lip below it.
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (circle (0.79f * outer), s * 0.012f);
    g.setGradientFill ({ juce::Colours::white.withAlpha (0.35f), centre.x, centre.y - 0.8f * outer,
        juce::Colours::white.withAlpha (0.0f), centre.x, centre.y + 0.2f * outer, false });
    g.drawEllipse (circle (0.775f * outer), s * 0.008f);

    g.drawImageAt (face, 0, 0);

    // Pointer: an inset, filled groove from near the centre to the face's rim.
    const auto inner = along (0.22f * outer, angle), tip = along (0.74f * outer, angle);
    const juce::Point<float> drop{ 0.0f, s * 0.006f };
    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.drawLine ({ inner + drop, tip + drop }, s * (style.pointerWidth + 0.014f));
    g.setColour (style.pointer);
    g.drawLine ({ inner, tip }, s * style.pointerWidth);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawLine ({ inner - drop * 0.6f, tip - drop * 0.6f }, s * style.pointerWidth * 0.35f);

    // The outermost rim, so the clipped disc ends on a defined edge.
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (circle (outer - s * 0.006f), s * 0.012f);
}

// Frame i shows the value (i - 1) / (n - 3): the first and last frame repeat their
// neighbours, since the knob never shows them.
juce::Image renderKnobStrip (int size, int numFrames, const KnobStyle& style)
{
    const auto face = renderSpunFace (size, style);
    juce::Image strip (juce::Image::ARGB, size, size * numFrames, true);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto p = juce::jlimit (0.0f, 1.0f, (float) (i - 1) / (float) (numFrames - 3));
        // The knob's scale: clockwise from 12 o'clock, 1.2 pi to 2.8 pi, so the middle of
        // the range points straight up. The frame is drawn with angles from 3 o'clock.
        const auto rotaryAngle = 1.2f * kPi + p * 1.6f * kPi;
        juce::Graphics g (strip);
        g.setOrigin (0, i * size);
        g.reduceClipRegion (0, 0, size, size);
        drawKnobFrame (g, size, rotaryAngle - 0.5f * kPi, face, style);
    }

    return strip;
}

// The application's icon for the desktop: the big knob at mid-range on a rounded
// square of the panel's dark steel, under a glowing strip like the editor's heat strip.
juce::Image renderIcon (int size, const KnobStyle& style)
{
    const auto s = (float) size;
    juce::Image icon (juce::Image::ARGB, size, size, true);
    juce::Graphics g (icon);

    const auto tile = juce::Rectangle<float> (s, s).reduced (s * 0.03f);
    g.setGradientFill ({ juce::Colour (0xff2a2d33), 0.0f, tile.getY(), juce::Colour (0xff0b0c0f), 0.0f, tile.getBottom(), false });
    g.fillRoundedRectangle (tile, s * 0.18f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (tile, s * 0.18f, s * 0.012f);

    const auto glow = juce::Rectangle<float> (s * 0.2f, s * 0.16f, s * 0.6f, s * 0.05f);
    juce::ColourGradient heat (juce::Colour (0xfffff2bf), glow.getX(), glow.getCentreY(), juce::Colour (0xffff5f23), glow.getRight(), glow.getCentreY(), false);
    heat.addColour (0.52, juce::Colour (0xffffa733));
    g.setColour (juce::Colour (0xffff531f).withAlpha (0.35f));
    g.fillRoundedRectangle (glow.expanded (s * 0.02f), s * 0.04f);
    g.setGradientFill (heat);
    g.fillRoundedRectangle (glow, glow.getHeight() / 2.0f);

    const auto knobSize = juce::roundToInt (s * 0.62f);
    const auto face = renderSpunFace (knobSize, style);
    juce::Image knob (juce::Image::ARGB, knobSize, knobSize, true);
    {
        juce::Graphics k (knob);
        drawKnobFrame (k, knobSize, -0.5f * kPi, face, style); // straight up
    }
    g.drawImageAt (knob, (size - knobSize) / 2, juce::roundToInt (s * 0.29f));
    return icon;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <artwork folder> <icon folder>\n", argv[0]);
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto folder = cwd.getChildFile (argv[1]), iconFolder = cwd.getChildFile (argv[2]);
    // The build copies the font and the SVGs into the artwork folder at the same time, so
    // another step may create it between our check and our mkdir: what counts is that it is there.
    for (const auto& f : { folder, iconFolder })
    {
        if (const auto made = f.createDirectory(); made.failed() && ! f.isDirectory())
        {
            std::fprintf (stderr, "cannot create %s: %s\n", f.getFullPathName().toRawUTF8(), made.getErrorMessage().toRawUTF8());
            return 1;
        }
    }

    constexpr int kKnobFrames = 101;
    const KnobStyle big{ juce::Colour (0xff3b3f46), juce::Colour (0xff15171b), juce::Colour (0xffe08a44), 0.034f };
    const KnobStyle small{ juce::Colour (0xff4a4d52), juce::Colour (0xff1b1d21), juce::Colour (0xffefe8da), 0.03f };

    const auto ok = writePng (renderPanelBackground (1684, 520), folder.getChildFile ("torva-background.png")) && writePng (renderWood (1200, 48, 2), folder.getChildFile ("side-wood.png")) && writePng (renderKnobStrip (224, kKnobFrames, big), folder.getChildFile ("hise_knob_big.png")) && writePng (renderKnobStrip (200, kKnobFrames, small), folder.getChildFile ("hise_knob_small.png")) && writePng (renderIcon (256, big), iconFolder.getChildFile ("kavex-torva.png"));

    return ok ? 0 : 1;
}
