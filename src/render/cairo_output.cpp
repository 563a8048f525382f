/*
 * Draws cut labels with cairo as PDF or PNG: one after another as on their stock, placed on label
 * sheets, or replaced by a calibration page. The three writers at the end share one path: they
 * take the faces from loadedFonts, set out page frames, open a PageSequence, draw between
 * beginPage and endPage, and call finish, which delivers the bytes. Lengths are kept in inches and
 * become points on their way to cairo; a PNG context is scaled so that points serve there too. SVG
 * is passed to stockSvg for stock and refused for sheets.
 */
#include "render/cairo_output.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/text.h"
#include "render/label_drawing.h"
#include "render/output_target.h"
#include "render/svg_output.h"

namespace qm {
namespace {

constexpr double kPointsPerInch = 72.0;
// One millimetre in inches: multiplying by it turns millimetres into inches, dividing turns inches
// into millimetres.
constexpr double kMm = 1.0 / 25.4;
constexpr std::string_view kFontFamily = "DejaVu Sans Mono";

// One deleter for the cairo and fontconfig handles held in CairoPtr; overloading picks the release
// function by the handle's type.
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
    void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
template <typename T>
using CairoPtr = std::unique_ptr<T, CairoDeleter>;

// The font at unit size, with the measures that scale it onto a printer cell.
struct MonospaceFace {
    CairoPtr<cairo_font_face_t> face;
    FaceMetrics metrics;
};

// The caller owns the result and must destroy it, as CairoDeleter does not cover font options.
// Measuring and drawing both use these options, so the measured widths hold for the drawn glyphs.
cairo_font_options_t* unhintedOptions() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    return options;
}

MonospaceFace loadFace(int weight) {
    CairoPtr<FcPattern> pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(std::string(kFontFamily).c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
    // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
    // rules first and then the defaults.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    CairoPtr<FcPattern> match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* family = nullptr;
    // Fontconfig answers with the nearest font it has when the family is absent, so the name of
    // the match is compared. Another font would have other proportions and spoil the fit in the
    // printer cells.
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string_view(reinterpret_cast<const char*>(family)) != kFontFamily) {
        throw RenderError(
            "the font \"DejaVu Sans Mono\" is not installed "
            "(Debian: apt-get install fonts-dejavu-core)");
    }
    MonospaceFace font;
    font.face.reset(cairo_ft_font_face_create_for_pattern(match.get()));
    if (cairo_font_face_status(font.face.get()) != CAIRO_STATUS_SUCCESS) {
        throw RenderError("cannot load the font \"DejaVu Sans Mono\"");
    }
    // Measured large and unhinted, so that no rounding enters the cell geometry.
    constexpr double kMeasureSize = 1000;
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, kMeasureSize, kMeasureSize);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* fontOptions = unhintedOptions();
    CairoPtr<cairo_scaled_font_t> scaled(
        cairo_scaled_font_create(font.face.get(), &size, &identity, fontOptions));
    // The scaled font keeps its own copy of the options, so they can go at once.
    cairo_font_options_destroy(fontOptions);
    cairo_text_extents_t extents;
    // H stands flat on the baseline without overshoot, so its ink height serves as the capital
    // height.
    cairo_scaled_font_text_extents(scaled.get(), "H", &extents);
    // Measures become fractions of an em: an advance of 602 at size 1000 is stored as 0.602. One
    // that is not positive is not taken, and FaceMetrics keeps its initial value.
    if (extents.x_advance > 0 && extents.height > 0) {
        font.metrics.advanceEm = extents.x_advance / kMeasureSize;
        font.metrics.capHeightEm = extents.height / kMeasureSize;
    }
    cairo_font_extents_t fontExtents;
    cairo_scaled_font_extents(scaled.get(), &fontExtents);
    if (fontExtents.descent > 0) {
        font.metrics.descentEm = fontExtents.descent / kMeasureSize;
    }
    return font;
}

// Constructing this loads both faces. Should the bold one fail, the exception passes on and the
// regular one is released.
struct Fonts {
    MonospaceFace regular = loadFace(FC_WEIGHT_REGULAR);
    MonospaceFace bold = loadFace(FC_WEIGHT_BOLD);
};

// Loaded once a process: a run of many label sets (quillmark-render --batch) draws them all with
// the same faces. A failure to load is thrown again at the next call.
const Fonts& loadedFonts() {
    static const Fonts fonts;
    return fonts;
}

void drawRun(cairo_t* cr, const Fonts& fonts, const GlyphRun& run, double lineTopInches) {
    const MonospaceFace& font = run.modes.bold ? fonts.bold : fonts.regular;
    const RunGeometry geometry = runGeometry(font.metrics, run);
    const double baseline = geometry.baselineInches;
    double yy = geometry.emInches * kPointsPerInch;
    cairo_matrix_t matrix;
    // The matrix sets width and height apart, so a glyph can be stretched to its cell. Cairo's y
    // grows downwards, so points above the baseline have negative y, and the negative slant term
    // moves them right: italics lean forward while the baseline stays put.
    cairo_matrix_init(&matrix, geometry.emWidthInches * kPointsPerInch, 0,
                      run.modes.italic ? -kItalicSlant * yy : 0, yy, 0, 0);
    cairo_set_font_face(cr, font.face.get());
    cairo_set_font_matrix(cr, &matrix);

    std::string utf8;
    for (char code : run.text) {
        // The cast matters where char is signed: codes from 80h up would otherwise be negative
        // before the conversion.
        appendUtf8(utf8, cp437ToUnicode(static_cast<std::uint8_t>(code)));
    }
    double x = run.xInches * kPointsPerInch;
    // lineTopInches is the top of the printed line, while cairo places glyphs by their baseline,
    // hence the sum.
    double y = (lineTopInches + baseline) * kPointsPerInch;
    // Borrowed from the context and not to be destroyed here. It must be fetched after the face
    // and matrix are set, since it is built from them.
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int clusterCount = 0;
    cairo_text_cluster_flags_t flags{};
    if (cairo_scaled_font_text_to_glyphs(scaled, x, y, utf8.data(), static_cast<int>(utf8.size()),
                                         &glyphs, &glyphCount, &clusters, &clusterCount,
                                         &flags) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    // Every character sits in its own printer cell, whatever the font's rounding.
    for (int i = 0; i < glyphCount && i < static_cast<int>(run.text.size()); ++i) {
        // Overrides the advance cairo worked out: with cells 0.1 inch wide the third glyph stands
        // 2 * 0.1 * 72 = 14.4 points right of the run's start.
        glyphs[i].x = x + i * run.cellWidthInches * kPointsPerInch;
        glyphs[i].y = y;
    }
    // The text and clusters go along with the glyphs so that a PDF can keep the characters for
    // searching and copying.
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyphCount,
                           clusters, clusterCount, flags);
    // cairo_scaled_font_text_to_glyphs allocated both arrays and leaves them to the caller.
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
}

void roundedRectangle(cairo_t* cr, double widthInches, double heightInches) {
    double w = widthInches * kPointsPerInch;
    double h = heightInches * kPointsPerInch;
    // The radius is held to half the shorter side, or the arcs of neighbouring corners would
    // overlap: a shape 0.1 inch wide gets at most 0.05.
    double r = std::min({kCornerInches, widthInches / 2, heightInches / 2}) * kPointsPerInch;
    cairo_new_sub_path(cr);
    // The arcs run clockwise from the top right corner, and cairo joins the end of one to the
    // start of the next with a straight side.
    cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void drawOutline(cairo_t* cr, double widthInches, double heightInches, double grey) {
    cairo_save(cr);
    roundedRectangle(cr, widthInches, heightInches);
    cairo_set_source_rgb(cr, grey, grey, grey);
    // The stroke is centred on the edge, half inside and half outside. Its width is in user units,
    // so a calibration scale in force changes it too.
    cairo_set_line_width(cr, kOutlineWidthPoints);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Draws one label with its top left corner at the current origin (user units are points): the
// print head's first line and column stand where the stock is aligned to.
void drawLabel(cairo_t* cr, const Fonts& fonts, const CutLabel& label) {
    cairo_save(cr);
    cairo_translate(cr, kHeadLeftInches * kPointsPerInch, kHeadTopInches * kPointsPerInch);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_font_options_t* options = unhintedOptions();
    // Must precede drawRun, which asks the context for a scaled font built with these options.
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    for (const PrintedLine& line : label.lines) {
        // line.y counts in the printer's vertical units from the head's first line, which the
        // translation above has made the origin.
        double top = static_cast<double>(line.y) / kVerticalUnitsPerInch;
        for (const GlyphRun& run : line.runs) {
            drawRun(cr, fonts, run, top);
        }
    }
    cairo_restore(cr);
}

// Cairo keeps the first error in the object and ignores later calls on it, so one check after much
// drawing still finds an early failure.
void checkStatus(cairo_status_t status, const std::string& path) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw RenderError("cannot write " + path + ": " + cairo_status_to_string(status));
    }
}

// Cairo's write callback for both kinds of output; closure must point to a std::string that
// outlives the surface.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A strip too tall for one PNG is drawn at a lower resolution, down to kMinPngDotsPerInch.
double pngDotsPerInch(const std::string& path, double widthInches, double heightInches,
                      double dotsPerInch) {
    // Whole dots an inch, rounded down so that the longer side stays within kMaxPngPixels. The
    // result only lowers the request: a smaller dotsPerInch is kept as asked.
    double fitting = std::floor(kMaxPngPixels / std::max(widthInches, heightInches));
    if (fitting < kMinPngDotsPerInch) {
        throw RenderError(path + " would be " + std::to_string(std::lround(heightInches)) +
                          " inches long, too long for one PNG image; write a PDF");
    }
    return std::min(dotsPerInch, fitting);
}

// One page of a sequence: its size as a PDF page, and where it starts in a PNG strip.
struct PageFrame {
    double widthInches = 0;
    double heightInches = 0;
    // Read for PNG only; a PDF page starts at its own origin.
    double stripTopInches = 0;
};

// Pages that may differ in size: a PDF page each, or stacked into one PNG strip of the widest
// page's width and stripHeightInches. The bytes go to the target once all pages are drawn.
class PageSequence {
public:
    // Opens the surface and context for the whole sequence. After that the caller draws pages in
    // order, pairing beginPage with endPage, and calls finish once at the end.
    PageSequence(OutputKind kind, std::string path, std::vector<PageFrame> frames,
                 double stripHeightInches, double dotsPerInch)
        : kind_(kind), path_(std::move(path)), frames_(std::move(frames)) {
        if (kind_ == OutputKind::pdf) {
            const PageFrame& first = frames_.front();
            // A PDF surface needs a size at creation, so the first page's is given; beginPage then
            // sets the size for the page it starts. The surface keeps the address of bytes_, so
            // this object must stay where it was built.
            surface_.reset(cairo_pdf_surface_create_for_stream(
                appendToString, &bytes_, first.widthInches * kPointsPerInch,
                first.heightInches * kPointsPerInch));
            checkStatus(cairo_surface_status(surface_.get()), path_);
            cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_TITLE,
                                           "Diskette labels");
            cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR,
                                           "quillmark-render " QM_VERSION);
        } else {
            double width = 0;
            for (const PageFrame& frame : frames_) width = std::max(width, frame.widthInches);
            const double height = stripHeightInches;
            dotsPerInch_ = pngDotsPerInch(path_, width, height, dotsPerInch);
            // Rounded up, so that a fraction of a pixel at the right or bottom edge is not cut
            // off.
            surface_.reset(cairo_image_surface_create(
                CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(width * dotsPerInch_)),
                static_cast<int>(std::ceil(height * dotsPerInch_))));
            checkStatus(cairo_surface_status(surface_.get()), path_);
        }
        cr_.reset(cairo_create(surface_.get()));
        if (kind_ == OutputKind::png) {
            cairo_save(cr_.get());
            // A new image surface is all zero, which is black in this format, so the paper has to
            // be painted first.
            cairo_set_source_rgb(cr_.get(), 1, 1, 1);
            cairo_paint(cr_.get());
            cairo_restore(cr_.get());
            // From here on user units are points for a PNG as well: at 300 dots an inch, one point
            // is 300 / 72, about 4.17 pixels.
            double scale = dotsPerInch_ / kPointsPerInch;
            cairo_scale(cr_.get(), scale, scale);
        }
    }

    // The context for page index, its origin at the page's top left corner, units in points.
    cairo_t* beginPage(int index) {
        const PageFrame& frame = frames_[static_cast<std::size_t>(index)];
        if (kind_ == OutputKind::pdf) {
            // Cairo accepts a new page size only before anything is drawn on the page, so this
            // comes first.
            cairo_pdf_surface_set_size(surface_.get(), frame.widthInches * kPointsPerInch,
                                       frame.heightInches * kPointsPerInch);
        }
        // endPage undoes this save, so translations and scales made on one page do not reach the
        // next.
        cairo_save(cr_.get());
        if (kind_ == OutputKind::png) {
            cairo_translate(cr_.get(), 0, frame.stripTopInches * kPointsPerInch);
        }
        return cr_.get();
    }

    void endPage() {
        cairo_restore(cr_.get());
        if (kind_ == OutputKind::pdf) {
            // Sends the finished page out and starts a new one. A PNG has no such step, as its
            // pages share a single image.
            cairo_show_page(cr_.get());
        }
    }

    bool isPng() const { return kind_ == OutputKind::png; }

    // Delivers the file; the resolution a PNG was drawn at, 0 for a PDF.
    double finish() {
        // Errors from the drawing are held in the context, so they must be read before it is
        // released.
        checkStatus(cairo_status(cr_.get()), path_);
        cr_.reset();
        if (kind_ == OutputKind::pdf) {
            // Finishing writes the end of the PDF through appendToString. Only then is bytes_
            // complete, and only then does the status tell whether the writing worked.
            cairo_surface_finish(surface_.get());
            checkStatus(cairo_surface_status(surface_.get()), path_);
        } else {
            // Completes pending drawing before the pixels are read for the PNG.
            cairo_surface_flush(surface_.get());
            checkStatus(cairo_surface_write_to_png_stream(surface_.get(), appendToString, &bytes_),
                        path_);
        }
        surface_.reset();
        // Reached only when the checks above have passed, so a failed drawing delivers nothing.
        deliverOutput(path_, bytes_);
        return dotsPerInch_;
    }

private:
    OutputKind kind_;
    std::string path_;
    std::vector<PageFrame> frames_;
    double dotsPerInch_ = 0;
    // Declared before surface_ and cr_, hence destroyed after them: when an exception ends the
    // sequence early, closing a PDF surface may still write here.
    std::string bytes_;
    CairoPtr<cairo_surface_t> surface_;
    CairoPtr<cairo_t> cr_;
};

// Marks where one sheet ends and the next begins in a PNG strip, along the top of the page being
// drawn.
void drawSheetEdge(cairo_t* cr, double widthInches) {
    cairo_save(cr);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, widthInches * kPointsPerInch, 0);
    cairo_set_source_rgb(cr, kOutlineGrey, kOutlineGrey, kOutlineGrey);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

int sheetCountOf(const std::vector<SheetPlacement>& placements) {
    // Relies on placements being in sheet order: if the last label lies on sheet index 2, there
    // are 3 sheets. Without labels one blank sheet is still made.
    return placements.empty() ? 1 : placements.back().sheet + 1;
}

// Moves the origin to a calibrated label corner and scales as the calibration says.
void enterSheetLabel(cairo_t* cr, const SheetPlacement& placement,
                     const SheetCalibration& calibration) {
    // Moved before scaling, so the calibration scale acts from the label's corner and does not
    // shift the corner itself.
    cairo_translate(cr, placement.xInches * kPointsPerInch, placement.yInches * kPointsPerInch);
    cairo_scale(cr, calibration.scaleX, calibration.scaleY);
}

enum class Align { left, centre, right };

// Text for the calibration page in the regular face, size in points, placed by its baseline.
void showText(cairo_t* cr, const Fonts& fonts, const std::string& text, double xPoints,
              double yPoints, double sizePoints, Align align = Align::centre) {
    cairo_save(cr);
    cairo_set_font_face(cr, fonts.regular.face.get());
    cairo_set_font_size(cr, sizePoints);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The shift goes by the advance, not the ink width, so blanks at the ends of the text count.
    double shift = align == Align::left     ? 0
                   : align == Align::centre ? extents.x_advance / 2
                                            : extents.x_advance;
    cairo_move_to(cr, xPoints - shift, yPoints);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

// format must take exactly one double. A result longer than 31 characters would be cut off.
std::string signedFigure(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The sign is written out for positive values too: 5 gives "+5", and 0 would give "+0".
std::string signedMm(int mm) { return (mm < 0 ? "-" : "+") + std::to_string(std::abs(mm)); }

// A ruler of the calibration page (label_sheets.h): along x across a vertical edge, along y
// across a horizontal one; positive to the right and down. Millimetres on one side of the line
// (above or left), inches in 1/32 on the other.
void drawRuler(cairo_t* cr, const Fonts& fonts, const CalibrationRuler& ruler) {
    const double mm = kMm * kPointsPerInch;
    const double x = ruler.xInches * kPointsPerInch;
    const double y = ruler.yInches * kPointsPerInch;
    const bool alongX = ruler.alongX;
    // Turns ruler coordinates into page points, so the rest is written once for both directions.
    // Negative across means above a horizontal ruler and left of a vertical one, which is why
    // millimetre ticks have negative length.
    auto at = [&](double along, double across) {
        return alongX ? std::pair{x + along, y + across} : std::pair{x + across, y + along};
    };
    auto line = [&](double a0, double c0, double a1, double c1) {
        auto [x0, y0] = at(a0, c0);
        auto [x1, y1] = at(a1, c1);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
    };
    // A figure beside the end of a tick: side -1 is the millimetre side, +1 the inch side.
    auto figure = [&](const std::string& text, double along, int side) {
        auto [tx, ty] = at(along, side * kRulerFigureGapMm * mm);
        // Along x the figures are centred on the tick, and those below the line drop by three
        // quarters of the text size to clear it. Along y they drop by a third, to stand about
        // level with the tick, and are aligned to grow away from the line.
        if (alongX) {
            showText(cr, fonts, text, tx, side < 0 ? ty : ty + kRulerTextPoints * 0.75,
                     kRulerTextPoints);
        } else {
            showText(cr, fonts, text, tx, ty + kRulerTextPoints / 3, kRulerTextPoints,
                     side < 0 ? Align::right : Align::left);
        }
    };
    // 2.25 points. The inch scale starts at the first whole step inside the ruler: from -10 mm,
    // which is -12.6 steps, it starts at -12.
    const double inch32 = kPointsPerInch / 32;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.3);
    line(ruler.lowMm * mm, 0, ruler.highMm * mm, 0);
    for (int i = ruler.lowMm; i <= ruler.highMm; ++i) {
        // The zero tick is the longest, then those at multiples of 5 mm; negative multiples also
        // leave remainder 0.
        double length = i == 0 ? 2.2 * mm : i % 5 == 0 ? 1.6 * mm : 0.9 * mm;
        line(i * mm, 0, i * mm, -length);
    }
    // Inches in 1/32, as far as the millimetres go.
    for (int i = static_cast<int>(std::ceil(ruler.lowMm * mm / inch32));
         i * inch32 <= ruler.highMm * mm; ++i) {
        // Here the middle length falls on multiples of 4/32, that is on eighths of an inch.
        double length = i == 0 ? 2.2 * mm : i % 4 == 0 ? 1.6 * mm : 0.9 * mm;
        line(i * inch32, 0, i * inch32, length);
    }
    // The line and ticks were gathered into one path and are stroked together, before the figures
    // move the current point.
    cairo_stroke(cr);
    // An end at zero gets no figure, as the longest tick already marks it.
    if (ruler.lowMm != 0) figure(signedMm(ruler.lowMm), ruler.lowMm * mm, -1);
    if (ruler.highMm != 0) figure(signedMm(ruler.highMm), ruler.highMm * mm, -1);
    for (int eighth : {-4, 4}) {
        // An eighth is 9 points or 3.175 mm, so a ruler that reaches only 3 mm on a side has no
        // such figure there.
        if (eighth * inch32 >= ruler.lowMm * mm && eighth * inch32 <= ruler.highMm * mm)
            figure(eighth < 0 ? "-1/8" : "+1/8", eighth * inch32, 1);
    }
    // The unit names stand beyond one end of the ruler, clear of its ticks; unitsPastHigh chooses
    // the end.
    const double units = ruler.unitsPastHigh ? (ruler.highMm + kRulerUnitsGapMm) * mm
                                             : (ruler.lowMm - kRulerUnitsGapMm) * mm;
    figure("mm", units, -1);
    figure("in", units, 1);
    cairo_restore(cr);
}

}  // namespace

double writeStock(const std::vector<CutLabel>& labels, const StockOutput& output) {
    const Fonts& fonts = loadedFonts();
    if (output.kind == OutputKind::svg) {
        // The SVG takes the metrics measured from the loaded faces, so its cells are fitted by the
        // same measures as in PDF and PNG. The return value is 0 because no resolution applies.
        deliverOutput(output.path,
                      stockSvg(labels, output.outline, fonts.regular.metrics, fonts.bold.metrics));
        return 0;
    }
    // A page a label, of its stock's width and pitch with a margin around; the strip has the
    // labels one pitch after another, as on the stock.
    std::vector<PageFrame> frames;
    frames.reserve(labels.size());
    double stripTop = 0;
    for (const CutLabel& label : labels) {
        const LabelStock& stock = *label.stock;
        // A PDF page has margins on all sides, but strip tops advance by the pitch alone. Three
        // labels of 4 inch pitch start at 0, 4 and 8, and the strip is 12 inches plus one margin
        // at either end.
        frames.push_back({stock.widthInches + 2 * kStockMarginInches,
                          stock.pitchInches() + 2 * kStockMarginInches, stripTop});
        stripTop += stock.pitchInches();
    }
    PageSequence pages(output.kind, output.path, frames, stripTop + 2 * kStockMarginInches,
                       output.dotsPerInch);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const LabelStock& stock = *labels[i].stock;
        cairo_t* cr = pages.beginPage(static_cast<int>(i));
        cairo_translate(cr, kStockMarginInches * kPointsPerInch,
                        kStockMarginInches * kPointsPerInch);
        if (output.outline) {
            drawOutline(cr, stock.widthInches, stock.heightInches, kOutlineGrey);
        }
        drawLabel(cr, fonts, labels[i]);
        pages.endPage();
    }
    return pages.finish();
}

namespace {

// Called first by both sheet writers, so an SVG request is refused before fonts are loaded.
void refuseSvgSheets(const SheetOutput& output) {
    if (output.kind == OutputKind::svg)
        throw RenderError("label sheets are drawn as PDF or PNG, not as SVG: " + output.path);
}

// Pages of a sheet's size, one under another in a strip.
PageSequence sheetPages(const SheetOutput& output, int sheetCount) {
    const LabelSheet& sheet = *output.sheet;
    std::vector<PageFrame> frames;
    frames.reserve(static_cast<std::size_t>(sheetCount));
    for (int s = 0; s < sheetCount; ++s)
        frames.push_back(
            {sheet.pageWidthInches, sheet.pageHeightInches, s * sheet.pageHeightInches});
    // Returned as a temporary, so it is built directly in the caller's variable. Moving it from a
    // local would leave the PDF surface writing to the old bytes_.
    return PageSequence(output.kind, output.path, frames, sheetCount * sheet.pageHeightInches,
                        output.dotsPerInch);
}

}  // namespace

double writeSheets(const std::vector<CutLabel>& labels, const SheetOutput& output) {
    refuseSvgSheets(output);
    const Fonts& fonts = loadedFonts();
    const LabelSheet& sheet = *output.sheet;
    // placements[i] belongs to labels[i]; the loop below depends on the two having the same order.
    auto placements = placeOnSheets(static_cast<int>(labels.size()), sheet, output.firstPosition,
                                    output.calibration);
    const int sheetCount = sheetCountOf(placements);
    PageSequence pages = sheetPages(output, sheetCount);
    for (int s = 0; s < sheetCount; ++s) {
        cairo_t* cr = pages.beginPage(s);
        if (pages.isPng() && s > 0) {
            drawSheetEdge(cr, sheet.pageWidthInches);
        }
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // The labels are gone through once for each sheet, and those placed on other sheets
            // are passed over.
            if (placements[i].sheet != s) {
                continue;
            }
            cairo_save(cr);
            enterSheetLabel(cr, placements[i], output.calibration);
            if (output.outline) {
                drawOutline(cr, sheet.labelWidthInches, sheet.labelHeightInches, kOutlineGrey);
            }
            const LabelStock& stock = *labels[i].stock;
            // The sheet's label may differ in size from the stock the label was cut for. The
            // stock's corner is found in sheet label coordinates, so the translation comes before
            // the scaling by fit.
            const double fit = fitScale(sheet, stock);
            const SheetPoint inLabel = stockCornerInSheetLabel(sheet, stock, fit);
            cairo_translate(cr, inLabel.xInches * kPointsPerInch, inLabel.yInches * kPointsPerInch);
            cairo_scale(cr, fit, fit);
            drawLabel(cr, fonts, labels[i]);
            cairo_restore(cr);
        }
        pages.endPage();
    }
    return pages.finish();
}

double writeCalibration(const SheetOutput& output) {
    refuseSvgSheets(output);
    const Fonts& fonts = loadedFonts();
    const LabelSheet& sheet = *output.sheet;
    const SheetCalibration& calibration = output.calibration;
    PageSequence pages = sheetPages(output, 1);
    cairo_t* cr = pages.beginPage(0);
    const double w = sheet.labelWidthInches;
    const double h = sheet.labelHeightInches;
    // Records the settings on the page itself: an offset of 0.1 inch prints as "+2.54mm" and a
    // scale of 1 as "100.00%". The second scale is added only when it differs from the first.
    const std::string printedWith = "printed with --offset " +
                                    signedFigure(calibration.offsetXInches / kMm, "%+.2fmm") + "," +
                                    signedFigure(calibration.offsetYInches / kMm, "%+.2fmm") +
                                    " --scale " + signedFigure(calibration.scaleX * 100, "%.2f%%") +
                                    (calibration.scaleX == calibration.scaleY
                                         ? ""
                                         : "," + signedFigure(calibration.scaleY * 100, "%.2f%%"));
    // From the first label's edge to the same edge of the last: 3 columns at a pitch of 2.5 inches
    // give 5.000 in, 127.0 mm. These are the sheet's nominal figures, without the calibration, to
    // compare with a measured print.
    const double acrossInches = (sheet.across - 1) * sheet.pitchXInches;
    const double downInches = (sheet.down - 1) * sheet.pitchYInches;
    std::vector<std::string> notes = {printedWith,
                                      "where the label's edge crosses a ruler: the offset to add"};
    // A single column has no such distance, so the note is left out.
    if (sheet.across > 1) {
        notes.push_back("to the last column's left edge: " + signedFigure(acrossInches, "%.3f") +
                        " in, " + signedFigure(acrossInches / kMm, "%.1f") + " mm");
    }
    if (sheet.down > 1) {
        notes.push_back("to the last row's top edge: " + signedFigure(downInches, "%.3f") +
                        " in, " + signedFigure(downInches / kMm, "%.1f") + " mm");
    }
    // Fills one whole sheet from position 1, whatever output.firstPosition says, so that all
    // positions are shown.
    for (const SheetPlacement& placement :
         placeOnSheets(sheet.labelsPerSheet(), sheet, 1, calibration)) {
        cairo_save(cr);
        enterSheetLabel(cr, placement, calibration);
        drawOutline(cr, w, h, 0);
        const double centreX = w / 2 * kPointsPerInch;
        // Label 1 also carries the notes, so its text starts 8 points higher. Measured from the
        // middle, the number stands at -8, the sheet name at -1 and the notes at 4.5, 10 and so
        // on.
        double baseline = h / 2 * kPointsPerInch - (placement.position == 1 ? 8 : 0);
        showText(cr, fonts, std::to_string(placement.position), centreX, baseline, 12);
        showText(cr, fonts, std::string(sheet.name), centreX, baseline += 7, 6);
        if (placement.position == 1) {
            for (const std::string& note : notes) {
                showText(cr, fonts, note, centreX, baseline += 5.5, 4.5);
            }
        }
        cairo_restore(cr);
    }
    // Rulers unscaled across each calibrated edge, away from the middle so that those of
    // neighbouring labels and the text do not meet.
    for (const CalibrationRuler& ruler : calibrationRulers(sheet, calibration)) {
        drawRuler(cr, fonts, ruler);
    }
    pages.endPage();
    return pages.finish();
}

}  // namespace qm
