#pragma once

#include <string>
#include <vector>

namespace demo {

// Small but valid files for the sample content, made at seed time.

// A 320 × 200 PNG picture of a house under a blue sky.
std::string makeHousePicture();
// A one-page A4 PDF: the first line as a bold heading, the others as text.
std::string makePdf(const std::vector<std::string> &lines);

} // namespace demo
