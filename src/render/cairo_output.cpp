#include "render/cairo_output.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/cp437.h"

namespace qm {
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr std::string_view kFontFamily = "DejaVu Sans Mono";

// Character geometry of a dot-matrix printer: capitals are 7 dots of 1/72 inch from the top of
// the line; super- and subscripts are half as high, in the upper or lower part of the cell.
constexpr double kCapHeightInches = 7.0 / 72.0;
constexpr double kBaselineInches = 7.0 / 72.0;
constexpr double kSubscriptBaselineInches = 8.0 / 72.0;
constexpr double kSuperscriptBaselineInches = 3.5 / 72.0;
constexpr double kOutlineGrey = 0.75;
constexpr double kOutlineWidthPoints = 0.5;
constexpr double kCornerInches = 1.0 / 16.0;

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
    double advanceEm = 0.6;
    double capHeightEm = 0.73;
};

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
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    CairoPtr<FcPattern> match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* family = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string_view(reinterpret_cast<const char*>(family)) != kFontFamily) {
        throw RenderError("the font \"DejaVu Sans Mono\" is not installed "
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
    cairo_font_options_destroy(fontOptions);
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(scaled.get(), "H", &extents);
    if (extents.x_advance > 0 && extents.height > 0) {
        font.advanceEm = extents.x_advance / kMeasureSize;
        font.capHeightEm = extents.height / kMeasureSize;
    }
    return font;
}

struct Fonts {
    MonospaceFace regular = loadFace(FC_WEIGHT_REGULAR);
    MonospaceFace bold = loadFace(FC_WEIGHT_BOLD);
};

void drawRun(cairo_t* cr, const Fonts& fonts, const GlyphRun& run, double lineTopInches) {
    const MonospaceFace& font = run.modes.bold ? fonts.bold : fonts.regular;
    double heightScale = run.modes.script == ScriptMode::normal ? 1.0 : 0.5;
    double baseline = run.modes.script == ScriptMode::subscript     ? kSubscriptBaselineInches
                      : run.modes.script == ScriptMode::superscript ? kSuperscriptBaselineInches
                                                                    : kBaselineInches;
    double emInches = kCapHeightInches / font.capHeightEm * heightScale;
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, run.cellWidthInches / font.advanceEm * kPointsPerInch,
                            emInches * kPointsPerInch);
    cairo_set_font_face(cr, font.face.get());
    cairo_set_font_matrix(cr, &matrix);

    std::string utf8;
    for (char code : run.text) {
        appendUtf8(utf8, cp437ToUnicode(static_cast<std::uint8_t>(code)));
    }
    double x = run.xInches * kPointsPerInch;
    double y = (lineTopInches + baseline) * kPointsPerInch;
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
        glyphs[i].x = x + i * run.cellWidthInches * kPointsPerInch;
        glyphs[i].y = y;
    }
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyphCount,
                           clusters, clusterCount, flags);
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
}

void drawOutline(cairo_t* cr, double widthInches, double heightInches) {
    double w = widthInches * kPointsPerInch;
    double h = heightInches * kPointsPerInch;
    double r = kCornerInches * kPointsPerInch;
    cairo_save(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, kOutlineGrey, kOutlineGrey, kOutlineGrey);
    cairo_set_line_width(cr, kOutlineWidthPoints);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Draws one label with its top left corner at the current origin (user units are points).
void drawLabel(cairo_t* cr, const Fonts& fonts, const CutLabel& label) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_font_options_t* options = unhintedOptions();
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    for (const PrintedLine& line : label.lines) {
        double top = static_cast<double>(line.y) / kVerticalUnitsPerInch;
        for (const GlyphRun& run : line.runs) {
            drawRun(cr, fonts, run, top);
        }
    }
    cairo_restore(cr);
}

// Output goes to a side file that replaces the target only when complete.
class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)), partPath_(path_ + ".part") {}
    ~OutputFile() {
        if (!committed_) {
            std::error_code ignored;
            std::filesystem::remove(partPath_, ignored);
        }
    }
    const std::string& partPath() const { return partPath_; }
    void commit() {
        std::error_code error;
        std::filesystem::rename(partPath_, path_, error);
        if (error) {
            throw RenderError("cannot write " + path_ + ": " + error.message());
        }
        committed_ = true;
    }

private:
    std::string path_;
    std::string partPath_;
    bool committed_ = false;
};

void checkSurface(cairo_surface_t* surface, const std::string& path) {
    cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw RenderError("cannot write " + path + ": " + cairo_status_to_string(status));
    }
}

CairoPtr<cairo_surface_t> createPdf(const OutputFile& file, const std::string& path,
                                    double widthInches, double heightInches) {
    CairoPtr<cairo_surface_t> surface(cairo_pdf_surface_create(
        file.partPath().c_str(), widthInches * kPointsPerInch, heightInches * kPointsPerInch));
    checkSurface(surface.get(), path);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "Diskette labels");
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                   "quillmark-render " QM_VERSION);
    return surface;
}

// A strip too tall for one PNG is drawn at a lower resolution, down to kMinPngDotsPerInch.
double pngDotsPerInch(const std::string& path, double widthInches, double heightInches,
                      double dotsPerInch) {
    double fitting = std::floor(kMaxPngPixels / std::max(widthInches, heightInches));
    if (fitting < kMinPngDotsPerInch) {
        throw RenderError(path + " would be " + std::to_string(std::lround(heightInches)) +
                          " inches long, too long for one PNG image; write a PDF");
    }
    return std::min(dotsPerInch, fitting);
}

CairoPtr<cairo_surface_t> createPng(const std::string& path, double widthInches,
                                    double heightInches, double dotsPerInch) {
    CairoPtr<cairo_surface_t> surface(cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(widthInches * dotsPerInch)),
        static_cast<int>(std::ceil(heightInches * dotsPerInch))));
    checkSurface(surface.get(), path);
    return surface;
}

void paintWhite(cairo_t* cr) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
}

void finishPng(cairo_surface_t* surface, const std::string& path) {
    OutputFile file(path);
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, file.partPath().c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        throw RenderError("cannot write " + path + ": " + cairo_status_to_string(status));
    }
    file.commit();
}

void finishPdf(cairo_surface_t* surface, OutputFile& file, const std::string& path) {
    cairo_surface_finish(surface);
    checkSurface(surface, path);
    file.commit();
}

}  // namespace

double writeStock(const std::vector<CutLabel>& labels, const LabelStock& stock,
                  const StockOutput& output) {
    Fonts fonts;
    const double pageWidth = stock.widthInches + 2 * kStockMarginInches;
    const double pitch = stock.pitchInches();
    auto drawAt = [&](cairo_t* cr, const CutLabel& label) {
        cairo_save(cr);
        cairo_translate(cr, kStockMarginInches * kPointsPerInch,
                        kStockMarginInches * kPointsPerInch);
        if (output.outline) {
            drawOutline(cr, stock.widthInches, stock.heightInches);
        }
        drawLabel(cr, fonts, label);
        cairo_restore(cr);
    };
    if (output.kind == OutputKind::pdf) {
        OutputFile file(output.path);
        auto surface = createPdf(file, output.path, pageWidth, pitch + 2 * kStockMarginInches);
        CairoPtr<cairo_t> cr(cairo_create(surface.get()));
        for (const CutLabel& label : labels) {
            drawAt(cr.get(), label);
            cairo_show_page(cr.get());
        }
        cr.reset();
        finishPdf(surface.get(), file, output.path);
        return 0;
    }
    double stripHeight = pitch * static_cast<double>(labels.size()) + 2 * kStockMarginInches;
    double dotsPerInch = pngDotsPerInch(output.path, pageWidth, stripHeight, output.dotsPerInch);
    auto surface = createPng(output.path, pageWidth, stripHeight, dotsPerInch);
    CairoPtr<cairo_t> cr(cairo_create(surface.get()));
    paintWhite(cr.get());
    double scale = dotsPerInch / kPointsPerInch;
    cairo_scale(cr.get(), scale, scale);
    for (const CutLabel& label : labels) {
        drawAt(cr.get(), label);
        cairo_translate(cr.get(), 0, pitch * kPointsPerInch);
    }
    cr.reset();
    finishPng(surface.get(), output.path);
    return dotsPerInch;
}

double writeSheets(const std::vector<CutLabel>& labels, const LabelStock& stock,
                   const SheetOutput& output) {
    Fonts fonts;
    const LabelSheet& sheet = *output.sheet;
    const double scale = fitScale(sheet, stock);
    auto placements = placeOnSheets(static_cast<int>(labels.size()), sheet, output.firstPosition,
                                    output.offsetXInches, output.offsetYInches);
    const int sheetCount = placements.empty() ? 1 : placements.back().sheet + 1;
    auto drawSheetLabels = [&](cairo_t* cr, int sheetIndex) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (placements[i].sheet != sheetIndex) {
                continue;
            }
            cairo_save(cr);
            cairo_translate(cr, placements[i].xInches * kPointsPerInch,
                            placements[i].yInches * kPointsPerInch);
            if (output.outline) {
                drawOutline(cr, sheet.labelWidthInches, sheet.labelHeightInches);
            }
            cairo_scale(cr, scale, scale);
            drawLabel(cr, fonts, labels[i]);
            cairo_restore(cr);
        }
    };
    if (output.kind == OutputKind::pdf) {
        OutputFile file(output.path);
        auto surface = createPdf(file, output.path, sheet.pageWidthInches, sheet.pageHeightInches);
        CairoPtr<cairo_t> cr(cairo_create(surface.get()));
        for (int s = 0; s < sheetCount; ++s) {
            drawSheetLabels(cr.get(), s);
            cairo_show_page(cr.get());
        }
        cr.reset();
        finishPdf(surface.get(), file, output.path);
        return 0;
    }
    double stripHeight = sheet.pageHeightInches * sheetCount;
    double dotsPerInch =
        pngDotsPerInch(output.path, sheet.pageWidthInches, stripHeight, output.dotsPerInch);
    auto surface = createPng(output.path, sheet.pageWidthInches, stripHeight, dotsPerInch);
    CairoPtr<cairo_t> cr(cairo_create(surface.get()));
    paintWhite(cr.get());
    double pixelScale = dotsPerInch / kPointsPerInch;
    cairo_scale(cr.get(), pixelScale, pixelScale);
    for (int s = 0; s < sheetCount; ++s) {
        if (s > 0) {
            // The edge between two sheets of the strip.
            cairo_save(cr.get());
            cairo_move_to(cr.get(), 0, 0);
            cairo_line_to(cr.get(), sheet.pageWidthInches * kPointsPerInch, 0);
            cairo_set_source_rgb(cr.get(), kOutlineGrey, kOutlineGrey, kOutlineGrey);
            cairo_set_line_width(cr.get(), 1);
            cairo_stroke(cr.get());
            cairo_restore(cr.get());
        }
        drawSheetLabels(cr.get(), s);
        cairo_translate(cr.get(), 0, sheet.pageHeightInches * kPointsPerInch);
    }
    cr.reset();
    finishPng(surface.get(), output.path);
    return dotsPerInch;
}

}  // namespace qm
