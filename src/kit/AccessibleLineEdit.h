#pragma once

// How a one-line text field reads to a screen reader on Linux, put right where Qt's own interface misleads it:
//
// - Qt gives each character of a field a text-attribute run of its own, and an empty one: a reader that joins the
//   runs to speak the field ends at the last run's end and drops the last character ("Lake" for "Lakes"). A field
//   has no attributes, so its one run is the whole text.
// - Qt tells the reader of a field's focus only once the field has handled it, and a field reached by Tab selects
//   its text as it does: the selection comes first, the reader follows it to the field, and then takes the focus
//   for one it already knows and says nothing of the field. What a field says of its text while it takes the focus
//   waits until its focus has been told.
// - Qt tells readers each character typed into a field, or taken out, as itself, a password's too, which a reader
//   then speaks. A field that hides its text tells them as stars, as its text reads.
namespace AccessibleLineEdit {

// Makes every QLineEdit answer with this interface and the focus of every text field be told first; once per
// process, before the first field's interface is asked for.
void install();

} // namespace AccessibleLineEdit
