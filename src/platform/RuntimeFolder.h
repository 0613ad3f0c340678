#pragma once
#include <QString>
#include <optional>

// The folder of the single-instance socket. Only this user may be able to enter it: whoever
// can create the socket there first, or replace it, decides whether this user's starts find
// their own instance.

// True when `path` is a folder, not a link, owned by this user with mode 0700.
bool IsPrivateFolder(const QString& path);

// $XDG_RUNTIME_DIR when it is a private folder (the XDG rule). Otherwise a private folder in
// the temporary folder ($TMPDIR, default /tmp), then in the system's /tmp, named
// "lorewick-<uid>", or "lorewick-<uid>-1" up to "-15" when another user took the names before:
// the first such folder of ours that exists, else the first name that can be made. Every
// start walks the same names, so all of them meet in the same folder. Without one, nullopt
// and `failure` says why.
std::optional<QString> FindRuntimeFolder(QString& failure);
// The same, raising an Exception saying why when there is none.
QString RuntimeFolder();
