#pragma once

#include <QString>

// The data folder of a saved XML document ("<base>/layer<n>.pcm" beside
// "<base>.<ext>") and the order in which a save replaces its files, so that
// a save that fails or is killed at any point leaves either the old project
// or the new one whole:
//  1. the new samples are staged as "layer<n>.pcm.new" in the data folder;
//  2. the new document is staged whole in the data folder; renaming it into
//     place there is the moment the save is made (the commit);
//  3. the staged samples are renamed over their final names, then the
//     staged document over the document.
// Before the commit the old files are untouched and the staged ones are
// only leftovers; after it, finishing the steps of 3 (again) completes the
// new project. The reader finishes a committed save before it reads the
// document. GUI thread; one save of a document at a time.
class XmlSaveFolder
{
public:
    explicit XmlSaveFolder(const QString& documentPath);

    // The data folder: the document's folder + "/" + its complete base name.
    QString path() const { return m_folder; }
    QString samplePath(int number) const;
    QString stagedSamplePath(int number) const;
    QString stagedDocumentPath() const;

    // Puts a committed save in place (step 3). True when no save was pending
    // or the pending one is now in place; false with the reason otherwise,
    // the staged files then stay for the next try.
    bool finishPending(QString* error) const;
    // Removes the staged samples of a save that was not committed.
    void discardStagedSamples() const;

private:
    QString m_document;
    QString m_folder;
};
