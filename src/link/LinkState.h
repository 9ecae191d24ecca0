#pragma once
// Which control link is open; one link at a time.
enum LinkState : int { LINK_NONE = 0, LINK_SERIAL = 1, LINK_UDP = 2, LINK_TCP = 3 };
