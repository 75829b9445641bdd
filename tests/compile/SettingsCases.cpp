// The settings header alone, built with one setting replaced by a value the configure step
// refuses: the header's own checks must stop such a definition, naming the setting.
#include "src/Include/BuildSettings.h"
