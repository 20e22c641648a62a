#pragma once

#include <QString>
#include <QUrl>

// Hands a URL to the user's browser. Tests put in one that records instead.
class TUrlOpener
{
public:
    virtual ~TUrlOpener() = default;
    virtual void Open(const QUrl& url) = 0;
};

// The desktop's own opener (QDesktopServices); its outcome is not looked at.
class TDesktopUrlOpener : public TUrlOpener
{
public:
    void Open(const QUrl& url) override;
};

// A valid http or https URL with a host; anything else (javascript:, file:, no scheme, empty) is not.
bool IsWebUrl(const QString& text);
// Entry URLs come from downloaded pages: only a web URL reaches the opener. Returns whether it did.
bool OpenWebUrl(TUrlOpener& opener, const QString& text);
