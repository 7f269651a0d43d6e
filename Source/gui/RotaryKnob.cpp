/*
 * Draws a knob in layers from the back: the tick ring, a film strip frame or a plain disc, then
 * the learned pointer if there is one. Ticks and pointers share one start angle and sweep, so a
 * proportion lands at the same angle in each. The radii keep the layers apart: the image reaches
 * 0.58, the ticks lie between 0.62 and 0.76, and the learned pointer starts at 0.78.
 */
#include "RotaryKnob.h"

#include "AssetLoaders.h"
#include "ComponentIds.h"
#include "Palette.h"

#include <cmath>

namespace kavex
{
namespace
{
constexpr auto kPi = juce::MathConstants<double>::pi;
constexpr auto kTwoPi = juce::MathConstants<double>::twoPi;
// 18 degrees: 16 intervals over the framework's default 288-degree sweep.
constexpr auto kPreferredTickSpacing = kPi / 10.0;
constexpr auto kTopTickOuterRadius = 0.76f;

double sweepOf (double startAngle, double endAngle)
{
    const auto span = endAngle - startAngle;
    return endAngle < startAngle ? span + kTwoPi : span;
}

// Fits the largest circle into the bounds less 2.5 px on each side, and centres it. Bounds of 60 x
// 60 give a diameter of 55 starting at 2.5; 20 x 20 give the minimum of 34 starting at -7, so the
// knob overhangs evenly and its centre stays at 10.
struct KnobGeometry
{
    explicit KnobGeometry (juce::Rectangle<int> bounds)
    {
        const auto a = (float) juce::jmax (0, bounds.getWidth() - 5);
        const auto b = (float) juce::jmax (0, bounds.getHeight() - 5);
        diameter = juce::jmax (juce::jmin (a, b), 34.0f); // never smaller than 34 px, even in small bounds
        radius = diameter / 2.0f;
        left = (float) bounds.getX() + 2.5f + a / 2.0f - radius;
        top = (float) bounds.getY() + 2.5f + b / 2.0f - radius;
    }

    juce::Point<float> centre() const { return { left + radius, top + radius }; }

    juce::Rectangle<float> disc (float inset, float size) const
    {
        return { left + inset * diameter, top + inset * diameter, size * diameter, size * diameter };
    }

    float diameter = 0.0f, radius = 0.0f, left = 0.0f, top = 0.0f;
};

void drawTickRing (juce::Graphics& g, const KnobGeometry& knob, const RotaryKnobState& state, float sweep)
{
    const auto ring = computeTickRing (state.startAngle, state.endAngle);
    const auto e = state.enabled ? 0.97f : 0.56f;
    const auto centre = knob.centre();
    const auto r = knob.radius;

    for (int i = 0; i < ring.count; ++i)
    {
        // The divisor is the number of intervals, one less than the ticks, so the first and last
        // tick fall on the two ends of the sweep.
        const auto angle = state.startAngle + ((float) i / (float) (ring.count - 1)) * sweep;
        const auto top = i == ring.emphasised;
        const auto major = i % 2 == 0 || top;
        // The top tick marks the middle of the scale: it reaches further out and is drawn
        // in the main text colour, brighter than the other major ticks.
        const auto inner = centre.getPointOnCircumference (r * (major ? 0.62f : 0.64f), angle);
        const auto outer = centre.getPointOnCircumference (r * (top ? kTopTickOuterRadius : (major ? 0.70f : 0.69f)), angle);
        const auto thickness = major ? 2.55f : 1.55f;

        const juce::Point<float> shadowOffset{ 0.45f, 0.55f }, highlightOffset{ -0.25f, -0.25f };

        g.setColour (juce::Colours::black.withAlpha (0.44f * e));
        g.drawLine ({ inner + shadowOffset, outer + shadowOffset }, thickness + 0.28f);

        g.setColour ((top ? kTextMain : juce::Colour (major ? 0xffc2baabu : 0xff9f988cu)).withAlpha (e));
        g.drawLine ({ inner, outer }, thickness);

        g.setColour (juce::Colours::white.withAlpha (0.22f * e));
        g.drawLine ({ inner + highlightOffset, outer + highlightOffset }, juce::jmax (0.42f * thickness, 0.8f));
    }
}

void drawKnobImage (juce::Graphics& g, const KnobGeometry& knob, float proportion, const juce::Image& image)
{
    const auto target = knob.disc (0.21f, 0.58f);

    g.setColour (juce::Colour (0xff1a1d22));
    g.fillEllipse (target);

    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto strip = describeFilmStrip (image.getWidth(), image.getHeight());

    if (strip.layout == FilmStrip::Layout::single)
    {
        g.drawImage (image, target, juce::RectanglePlacement::centred);
        return;
    }

    const auto index = chooseFilmStripFrame (strip.numFrames, proportion);
    const auto vertical = strip.layout == FilmStrip::Layout::vertical;
    const auto destination = target.toNearestInt();

    juce::Path clip;
    clip.addEllipse (target);

    // The clip has to end with this function: the learned pointer, drawn afterwards, lies outside
    // the disc and would be cut off.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (clip);
    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
        vertical ? 0 : index * strip.frameSize, vertical ? index * strip.frameSize : 0,
        strip.frameSize, strip.frameSize);
}

void drawFallbackDisc (juce::Graphics& g, const KnobGeometry& knob, float valueAngle)
{
    g.setColour (juce::Colour (0xff242830));
    g.fillEllipse (knob.disc (0.18f, 0.64f));

    const auto centre = knob.centre();
    g.setColour (juce::Colour (0xfff2ede3));
    g.drawLine ({ centre, centre.getPointOnCircumference (0.4f * knob.radius, valueAngle) }, 2.4f);
}
} // namespace

TickRing computeTickRing (float startAngle, float endAngle)
{
    const auto start = (double) startAngle;
    const auto span = sweepOf (startAngle, endAngle);

    std::optional<double> up;

    // Straight up is angle 0, or any whole turn from it.
    for (int k = -3; k <= 3; ++k)
    {
        const auto candidate = kTwoPi * k;

        // Of several whole turns within the sweep, the one nearest its middle wins. The slack of
        // 0.0001 admits a top that rounding has put just past an end.
        if (candidate >= start - 0.0001 && candidate <= start + span + 0.0001)
            if (! up.has_value() || std::abs (candidate - start - span / 2.0) < std::abs (*up - start - span / 2.0))
                up = candidate;
    }

    TickRing ring;

    if (span > 0.00001 && up.has_value())
    {
        // The top as a fraction of the sweep. From 1.2 pi to 2.8 pi it is 0.8 / 1.6 = 0.5; the
        // search then settles on 16 intervals of 0.1 pi, and tick 8, counted from 0, is emphasised
        // out of 17. A top at either end keeps the default ring.
        const auto j = (*up - start) / span;

        if (j > 0.0001 && j < 0.9999)
        {
            auto bestIntervals = 8;
            auto bestError = std::numeric_limits<double>::max();
            auto bestSpacingError = std::numeric_limits<double>::max();

            for (int i = 8; i <= 32; ++i)
            {
                const auto error = std::abs ((double) std::lround (j * i) / i - j);
                const auto spacingError = std::abs (span / i - kPreferredTickSpacing);

                // Of the counts that hit the top equally well (a margin keeps rounding noise
                // out), the one nearest the preferred spacing: a scale centred at the top
                // fits every even count exactly, and 8 intervals would be too coarse.
                if (error < bestError - 1.0e-9 || (error < bestError + 1.0e-9 && spacingError < bestSpacingError))
                {
                    // Keeping the smaller error stops a run of near ties from raising the bar by
                    // up to the margin each time.
                    bestError = juce::jmin (error, bestError);
                    bestSpacingError = spacingError;
                    bestIntervals = i;
                }
            }

            const auto h = (int) std::lround (j * bestIntervals);
            // A top very near an end can round to the end tick: at j = 0.01 every count gives tick
            // 0, and then no tick is emphasised.
            ring.emphasised = h > 0 && h < bestIntervals ? h : -1;
            ring.count = bestIntervals + 1;
        }
    }

    ring.count = juce::jmax (ring.count, 2);
    return ring;
}

FilmStrip describeFilmStrip (int imageWidth, int imageHeight)
{
    // 100 x 3100 pixels are 31 stacked frames of 100 x 100; a remainder too short for a frame is
    // dropped. An image whose long side is less than twice the short one, or an empty image,
    // counts as a single picture.
    if (imageWidth >= 1 && imageHeight >= 2 * imageWidth)
        return { FilmStrip::Layout::vertical, imageHeight / imageWidth, imageWidth };

    if (imageHeight >= 1 && imageWidth >= 2 * imageHeight)
        return { FilmStrip::Layout::horizontal, imageWidth / imageHeight, imageHeight };

    return {};
}

int chooseFilmStripFrame (int numFrames, float proportion)
{
    // Of 31 frames one is skipped at each end, which leaves 29: proportion 0 gives frame 1, 0.5
    // gives 15 and 1 gives 29. With two frames, (2 - 1) / 2 is 0 and both are used.
    const auto skip = juce::jmin ((numFrames - 1) / 2, 1);
    const auto usable = juce::jmax (numFrames - 2 * skip, 1);
    const auto index = skip + (int) std::lround (proportion * (float) (usable - 1));
    return juce::jlimit (0, juce::jmax (0, numFrames - 1), index);
}

float rotaryProportion (const juce::Slider& slider, float fallbackPosition)
{
    const auto minimum = (float) slider.getMinimum();
    const auto maximum = (float) slider.getMaximum();
    // The slider's skew plays no part: on a range of -24 to 24 the value 12 gives 0.75. The
    // comparison also keeps an empty range from dividing by zero.
    const auto p = maximum > minimum ? ((float) slider.getValue() - minimum) / (maximum - minimum)
                                     : fallbackPosition;
    return juce::jlimit (0.0f, 1.0f, p);
}

void drawRotaryKnob (juce::Graphics& g, juce::Rectangle<int> bounds, const RotaryKnobState& state, const juce::Image& knobImage)
{
    const KnobGeometry knob (bounds);
    const auto sweep = (float) sweepOf (state.startAngle, state.endAngle);

    // The ring goes first because the fallback disc, at 0.64 of the radius, covers the inner ends
    // of the major ticks, which start at 0.62.
    drawTickRing (g, knob, state, sweep);

    if (knobImage.isValid())
        drawKnobImage (g, knob, state.proportion, knobImage);
    else
        drawFallbackDisc (g, knob, state.startAngle + state.proportion * sweep);

    if (state.learnedProportion.has_value())
    {
        const auto angle = state.startAngle + juce::jlimit (0.0f, 1.0f, *state.learnedProportion) * sweep;
        const auto centre = knob.centre();
        g.setColour (kLearnedPointerColour);
        g.drawLine ({ centre.getPointOnCircumference (kLearnedPointerInner * knob.radius, angle),
                        centre.getPointOnCircumference (kLearnedPointerOuter * knob.radius, angle) },
            2.6f);
    }
}

juce::Image knobImageForComponentId (const juce::String& componentId)
{
    // Both strips are decoded at the first knob paint, whichever knob it is.
    const auto small = loadSmallMappedKnobImage();
    const auto big = loadBigMappedKnobImage();

    if (componentId == ids::kInputKnob || componentId == ids::kOutputKnob)
        return small;

    if (componentId == ids::kToneKnob || componentId == ids::kDriveKnob || componentId == ids::kClipKnob || componentId == ids::kMixKnob)
        return big;

    // An invalid image makes drawRotaryKnob() draw the plain disc instead.
    return {};
}
} // namespace kavex
