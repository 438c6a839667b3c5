/*
 * Registers classes from other layers with QML without touching their headers. Each struct is an
 * empty gadget that is only a carrier for macros: QML_FOREIGN points the registration at the real
 * class, and the remaining macros decide its name and whether QML may create it. A class passed to
 * QML through a property or signal needs such an entry for its type to be known there.
 */
#pragma once

// The QML names of the types that the screens, the session and the look
// define: those layers know nothing of QML, so the app's module registers
// them here.

#include "look/licenses.h"
#include "look/theme.h"
#include "screens/beta_banner.h"
#include "screens/dialogs/loaded_list.h"
#include "screens/dialogs/member_picker.h"
#include "screens/dialogs/upload_options.h"
#include "screens/dialogs/version_history.h"
#include "screens/documents/documents_screen.h"
#include "screens/documents/listing_model.h"
#include "screens/documents/offline_folder_flow.h"
#include "screens/documents/search_results.h"
#include "screens/login/login_screen.h"
#include "screens/screen_state.h"
#include "screens/startup_gate.h"
#include "session/signed_in_session.h"
#include "session/upload_queue.h"

#include <QtQml/qqmlregistration.h>

namespace aktenhort::app {

// One shared object per QML engine, used by name and not created as an element. The name is
// spelled out because QML_ELEMENT would publish the struct's own name, ThemeForeign.
struct ThemeForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::look::Theme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
};

struct LicenseListModelForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::look::LicenseListModel)
    QML_NAMED_ELEMENT(LicenseListModel)
};

// Anonymous: QML can use the properties of such an object, but has no name by which to create it
// or declare a property of its type.
struct ScreenStateForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::ScreenState)
    QML_ANONYMOUS
};

struct StartupGateStateForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::StartupGateState)
    QML_NAMED_ELEMENT(StartupGateState)
};

struct BetaBannerStateForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::BetaBannerState)
    QML_NAMED_ELEMENT(BetaBannerState)
};

struct LoginScreenStateForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::LoginScreenState)
    QML_NAMED_ELEMENT(LoginScreenState)
};

struct DocumentsScreenStateForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::DocumentsScreenState)
    QML_NAMED_ELEMENT(DocumentsScreenState)
};

// Uncreatable still leaves the name usable for property types and enums. The text is the error QML
// reports when a screen tries to create one, so it names where the object comes from instead.
struct ListingModelForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::ListingModel)
    QML_NAMED_ELEMENT(ListingModel)
    QML_UNCREATABLE("owned by the documents screen")
};

struct LoadedListForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::LoadedList)
    QML_NAMED_ELEMENT(LoadedList)
    QML_UNCREATABLE("a base of the dialogs' lists")
};

struct MemberPickerStateForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::MemberPickerState)
    QML_NAMED_ELEMENT(MemberPickerState)
    QML_UNCREATABLE("made by the upload flow")
};

struct UploadOptionsStateForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::UploadOptionsState)
    QML_NAMED_ELEMENT(UploadOptionsState)
    QML_UNCREATABLE("made by the upload flow")
};

struct VersionHistoryStateForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::VersionHistoryState)
    QML_NAMED_ELEMENT(VersionHistoryState)
    QML_UNCREATABLE("made by the version history flow")
};

// QML receives a session that C++ has made and can hold it in a typed property, but cannot start
// one of its own.
struct SignedInSessionForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::SignedInSession)
    QML_NAMED_ELEMENT(SignedInSession)
    QML_UNCREATABLE("made by the sign-in screen and the start-up gate")
};

struct OfflineFolderFlowForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::OfflineFolderFlow)
    QML_NAMED_ELEMENT(OfflineFolderFlow)
    QML_UNCREATABLE("owned by the documents screen")
};

struct SearchResultsForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::SearchResults)
    QML_NAMED_ELEMENT(SearchResults)
    QML_UNCREATABLE("owned by the documents screen")
};

struct UploadQueueForeign {
    Q_GADGET
    QML_FOREIGN(aktenhort::UploadQueue)
    QML_NAMED_ELEMENT(UploadQueue)
    QML_UNCREATABLE("owned by the session")
};

} // namespace aktenhort::app
