// bvterra's built-in message table.
#pragma once

namespace terra {

// The text of a catalogue number; an empty text (never null) for a number not in the table.
const char* OwnMessageText(int id);
int OwnMessageCount();

}  // namespace terra
