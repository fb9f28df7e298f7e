#pragma once

#include <QVariantMap>

// The built-in shortcut map: entry name (menu path and command, such as
// "Edit/Heal" or "View/Freq Unit/Lock Spectrogram To 0Hz") to a text of
// zero, one or two key sequences in portable form, two joined by "; " (the
// separator of QKeySequence::listToString). An entry without a default holds
// a null QString. Standard keys take the first binding the running platform
// gives them (empty where it gives none), so the texts follow the platform.
// No two default sequences are equal. Holds the 133 named entries and one
// entry per name of the View menu's unit, scale and filtering choices.
QVariantMap defaultShortcuts();
