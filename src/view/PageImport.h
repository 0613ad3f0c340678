#pragma once
#include "view/Graphic.h"
#include "view/PagePictures.h"
#include <QPointer>
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

// The card window's HTML import: loads a card page into a QTextDocument. The page is split
// into tokens (`view/PageTokens.h`), rendered by the builder (`view/PageBuilder.h`) and its
// pictures kept by the document's picture store (`view/PagePictures.h`).
//
// Links carry their jump number, in decimal, as their anchor address; `LinkTarget` gives the
// "href" text recorded for it.
class TPageImporter {
public:
    explicit TPageImporter(QTextDocument& document);
    ~TPageImporter();
    TPageImporter(const TPageImporter&) = delete;
    TPageImporter& operator=(const TPageImporter&) = delete;

    // Asked for the picture of every "img"; without one no picture is inserted.
    void SetPictureRequest(TPictureRequest request) { FRequest = std::move(request); }

    // Empties the document and its styles, then renders `page` (Windows-1252) into it.
    // An error of the picture request ends the load; what was rendered so far stays.
    void Load(std::string_view page);

    // The "href" text of link `jump`, or null when there is no such link.
    const std::string* LinkTarget(int jump) const;

private:
    QTextDocument& FDocument;
    TPictureRequest FRequest;
    std::vector<std::string> FLinkTargets;
    QPointer<TPictureStore> FPictures; // a child of the document, so it dies with it
};
