/*
 * Keeps the network flag in QSettings under key(); false until first set.
 */
#include "network/network_option.h"

#include <QSettings>

namespace wn {

bool SettingsNetworkOption::networkEnabled() const
{
    return QSettings().value(key(), false).toBool();
}

void SettingsNetworkOption::setNetworkEnabled(bool on)
{
    QSettings settings;
    settings.setValue(key(), on);
    // Pushes the value to storage at once rather than when QSettings next syncs.
    settings.sync();
}

}  // namespace wn
