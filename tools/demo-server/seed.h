#pragma once

#include <string>

namespace demo {

class Store;

// The password of every demo account, and of the protected sample document.
// They are demo values, printed on the console at every start; the store
// keeps only salted hashes of them.
inline const std::string kDemoPassword = "demo1234";
inline const std::string kSampleDocumentPassword = "Lindenhof-2024";
inline const std::string kProtectedSampleName = "Mietvertrag_Wohnung_3_Müller.pdf";

// Fills an empty store with the sample organisation: accounts, members,
// folders and documents. Does nothing when the store holds data already.
void seedIfEmpty(Store &store);

} // namespace demo
