#pragma once
// The folder the collection's page is made in, held by descriptor: DIR as the user names it (a
// symbolic link there is the user's choice), and under it everything the page reads, writes or
// removes, index.html and labels/ with the label pictures, opened without following a symbolic
// link. A link in place of any of them stops the page, named: nothing is written through it.

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

class PageFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PageFolder {
public:
    // Opens DIR and DIR/labels, making them where missing. Throws PageFolderError when either
    // cannot be made or opened, or when labels, index.html or a file of the page's own in labels
    // (a picture, a temporary file) is a symbolic link.
    explicit PageFolder(const std::string& directory);
    ~PageFolder();
    PageFolder(const PageFolder&) = delete;
    PageFolder& operator=(const PageFolder&) = delete;

    const std::string& path() const { return path_; }
    // labels/, for the helpers that draw the pictures in it.
    int labels() const { return labels_; }
    std::string labelsPath() const { return path_ + "/labels"; }

    // Whether labels/NAME is a whole picture (an SVG file by its name, else a PNG file): one that
    // is empty or cut short is drawn again.
    bool hasPicture(const std::string& name) const;
    void removePicture(const std::string& name) const;
    // Removes the pictures not in used, and what runs stopped half way left: their temporary
    // label sets, the renderer's unfinished pictures and unfinished pages.
    void removeLeftovers(const std::set<std::string>& used) const;
    // Replaces index.html with html once it is complete. Throws PageFolderError.
    void writePage(std::string_view html) const;

private:
    std::string path_;
    int folder_ = -1;
    int labels_ = -1;
};

// Names of the page's own files in labels/: its pictures and the temporaries of their making.
bool isPictureName(std::string_view name);
bool isTemporaryName(std::string_view name);

}  // namespace qm
