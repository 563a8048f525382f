#pragma once
// The commands over the collection catalog that QM4_CATALOG names: --find and --comment search
// it, --list-disks lists its disks, --export writes it as the batch catalog's CSV or JSON, and
// --catalog-html makes the web page of the collection.

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/dos.h"

namespace qm {

// What the command line asks of the catalog (read by parseCommandLine).
struct CatalogOptions {
    bool find = false;
    std::string pattern;  // DOS wildcards over names
    bool comment = false;
    std::string commentText;  // a part of a file or disk comment
    bool listDisks = false;
    bool duplicates = false;
    std::string exportFormat;  // "csv" or "json"
    std::string pageDirectory;
};

// One label set to draw: quillmark-render's input, the name of its picture in the folder of the
// pictures, and the label size (0: found from the bytes).
struct LabelPicture {
    std::string labelSet;
    std::string pictureName;
    int labelSize = 0;
};

struct CatalogContext {
    const char* const* environment;
    // A console on devices without a terminal, for drawing the labels of disks never printed.
    Console& console;
    std::ostream& output;
    std::ostream& errors;
    // The DOS that the configuration file and the page are read and written through.
    std::function<std::unique_ptr<Dos>()> makeDos;
    // Draws the pictures in the folder of the descriptor given; for each, "" when it was drawn,
    // else why not.
    std::function<std::vector<std::string>(int folder, const std::vector<LabelPicture>&)>
        drawLabels;
};

// --find and --comment: 0 when something matched, 1 when nothing did. The others: 0 when done;
// --catalog-html 1 when the page was written but some label could not be drawn. 2 when the
// catalog cannot be read or the command not carried out.
int runCatalogCommand(const CatalogOptions& options, CatalogContext& context);

}  // namespace qm
