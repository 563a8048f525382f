#pragma once
// The words of a PDF as pdftotext -bbox gives them: page, box in points from the page's top
// left corner, text. The tests read the rendered labels' positions from them.

#include <regex>
#include <string>
#include <vector>

namespace qm::test {

struct PdfWord {
    int page = 0;  // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

// Parses the output of "pdftotext -bbox FILE -".
inline std::vector<PdfWord> parsePdfWords(const std::string& bboxHtml) {
    static const std::regex token("<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" "
                                  "xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>");
    std::vector<PdfWord> words;
    int page = 0;
    for (auto it = std::sregex_iterator(bboxHtml.begin(), bboxHtml.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].length() == 0) {
            ++page;
            continue;
        }
        words.push_back(PdfWord{page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                                std::stod(m[4]), m[5]});
    }
    return words;
}

}  // namespace qm::test
