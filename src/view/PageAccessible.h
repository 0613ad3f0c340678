#pragma once

class QTextBrowser;

// What assistive technology (screen readers, through AT-SPI on Linux) is told about the card
// windows and their pages, beyond what Qt's own accessible widgets say:
// - a top-level card window is a window (a frame), named after its card;
// - the page is a read-only document named after its card, whose text is the page's text with
//   every picture as its symbol in braces ("{1}{R}", "{T}") and every rule as a line of
//   dashes, as copies and "-print" write them (`view/PageText.h`), instead of object
//   characters and empty lines;
// - each link of the page is a child of role link, named by its text, whose action follows it.

// Installs the factory of these interfaces; once, before the first card window is made (later
// calls do nothing).
void InstallPageAccessibility();

// Tells assistive technology about the link that Tab (or Shift+Tab) selected in `page`.
void NotifyPageLinkFocus(QTextBrowser& page);

// Announces the page of `page` (its card's name, cost, type and rules) to assistive technology
// without moving the keyboard focus: a lookup shows the card beside the window the user types
// in. Does nothing while no assistive technology listens.
void AnnouncePage(QTextBrowser& page);
