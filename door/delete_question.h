// Deleting a question: the main menu's hidden "D" key, for the sysop only.
#pragma once

// Lets the sysop pick any question that is not deleted, confirm, and mark it deleted in place.
// Does nothing for any other caller.
void delete_question();
