// Sysop paging and chat.
#pragma once

void page_sysop();
void sysop_chat();
// Whether the sysop can be paged at `minutes` after midnight.
bool sysop_available(int start, int end, int minutes);
