#pragma once
// The folder the collection's page is made in, held by descriptor: DIR as the user names it (a
// symbolic link there is the user's choice), and under it everything the page reads, writes or
// removes, index.html, labels/ with the label pictures and data/ with the page's data files,
// opened without following a symbolic link. A link in place of any of them stops the page,
// named: nothing is written through it.

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace qm {

class PageFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PageFolder {
public:
    // Opens DIR, DIR/labels and DIR/data, making them where missing. Throws PageFolderError when
    // one cannot be made or opened, or when labels, data, index.html or a file of the page's own
    // in labels or data (a picture, a data file, a temporary file) is a symbolic link.
    explicit PageFolder(const std::string& directory);
    PageFolder(const PageFolder&) = delete;
    PageFolder& operator=(const PageFolder&) = delete;

    const std::string& path() const { return path_; }
    // labels/, for the helpers that draw the pictures in it.
    int labels() const { return labels_.get(); }
    std::string labelsPath() const { return path_ + "/labels"; }

    // Whether labels/NAME is a whole picture (an SVG file by its name, else a PNG file): one that
    // is empty or cut short is drawn again.
    bool hasPicture(const std::string& name) const;
    // The width and height (in points) of a whole SVG picture, as its first line gives them.
    struct PictureSize {
        double width = 0;
        double height = 0;
    };
    std::optional<PictureSize> pictureSize(const std::string& name) const;
    void removePicture(const std::string& name) const;
    // Removes the pictures not in used, the data files not in usedData, and what runs stopped
    // half way left: their temporary label sets, the renderer's unfinished pictures, unfinished
    // data files and pages.
    void removeLeftovers(const std::set<std::string>& used,
                         const std::set<std::string>& usedData) const;
    // Makes data/NAME hold bytes, written (once complete) only when it holds anything else:
    // a page made again rewrites only the data that changed. True when it was written. Throws
    // PageFolderError.
    bool writeDataFile(const std::string& name, std::string_view bytes) const;
    // Replaces index.html with html once it is complete. Throws PageFolderError.
    void writePage(std::string_view html) const;

private:
    std::string path_;
    UniqueFd folder_;
    UniqueFd labels_;
    UniqueFd data_;
};

// Names of the page's own files in labels/: its pictures and the temporaries of their making.
bool isPictureName(std::string_view name);
bool isTemporaryName(std::string_view name);
// Names of the page's own files in data/, and of their temporaries.
bool isDataName(std::string_view name);
bool isDataTemporaryName(std::string_view name);

}  // namespace qm
