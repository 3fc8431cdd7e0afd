// The one session record.
#include "session/session.h"

DoorSession door;

void ResetDoorSession() { door = DoorSession{}; }
