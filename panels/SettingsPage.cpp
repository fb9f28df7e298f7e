/*
 * Lets a page skip the showing and cancelling slots it has no use for.
 */
#include "panels/SettingsPage.h"

SettingsPage::SettingsPage(QWidget* parent)
    : QWidget(parent)
{
}

void SettingsPage::display() {}

void SettingsPage::reject() {}
