/*
 * Tells title-only rows from rows with a link; a blank URL without a "cwx_" id is neither.
 */
#include "services/cw/cw_entry.h"

bool CwEntry::identityOnly() const
{
    return channel.id.startsWith(QLatin1String("cwx_")) && channel.streamUrl.trimmed().isEmpty();
}

bool CwEntry::hasStoredLink() const { return !identityOnly() && !channel.streamUrl.trimmed().isEmpty(); }
