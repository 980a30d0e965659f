#pragma once

// Placeholder until the sync bookkeeping lands: the library file carries it under "syncState".
namespace vennic {

struct LibrarySyncState {};

}  // namespace vennic
