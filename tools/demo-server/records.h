#pragma once

#include "json_util.h"
#include "store.h"

namespace demo {

// The server form of the records, as the listing and the other calls answer.
Json folderJson(const Folder &folder);
Json documentJson(const Document &document);
Json versionJson(const Version &version);
Json memberJson(const User &user);

} // namespace demo
