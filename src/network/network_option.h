#pragma once
// Whether the network functions are on: off by default, remembered between runs. A small seam
// so the remembered value can move into the general settings store without touching its users.
#include <QString>

namespace wn {

class INetworkOption {
public:
    virtual ~INetworkOption() = default;
    virtual bool networkEnabled() const = 0;
    virtual void setNetworkEnabled(bool on) = 0;
};

// Kept for this run only (tests, and a window built without a settings store).
class MemoryNetworkOption : public INetworkOption {
public:
    bool networkEnabled() const override { return on_; }
    void setNetworkEnabled(bool on) override { on_ = on; }

private:
    bool on_ = false;
};

// The application's QSettings (organization and application name set in main), key
// "network/enabled".
class SettingsNetworkOption : public INetworkOption {
public:
    static QString key() { return QStringLiteral("network/enabled"); }
    bool networkEnabled() const override;
    void setNetworkEnabled(bool on) override;
};

}  // namespace wn
