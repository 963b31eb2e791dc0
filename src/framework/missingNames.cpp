/*
 * Looks a name up, stores it if it is new, then warns.
 */
#include "framework/missingNames.h"

bool zavMissingNames::Name(const char *name, const char *asker, const char *note) {
    // The cap is tested last, so a repeated name returns before reaching it.
    if (name == nullptr || Named(name) || !m_cap.Allows(Count())) {
        return false;
    }
    m_names.Add(name);
    m_count++;
    sys->Warning("%s: %s was not found (asked for by %s); %s%s\n", m_who, name,
                 asker != nullptr && asker[0] != '\0' ? asker : "the game", m_consequence, note ? note : "");
    return true;
}
