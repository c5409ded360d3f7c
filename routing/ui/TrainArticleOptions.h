// The choices of the article training wizard, carried to the training on move: one
// element "trainarticleoptions" whose attributes are the [TrainingWizard] parameters,
// named by their keys. Construction writes the parameters into the element; Save
// reads them back into the parameters and commits them. Each getter and setter holds
// the element's lock for its one access; a getter whose attribute is missing reports
// "Accessing uninitialized member <name>" on the XML error channel and reads the
// empty text.
#pragma once

#include "settings/XmlNodeObj.h"

#include <string>

enum TrainOption { TrainAsJunk = 0, TrainAsLegitimate = 1 };
enum TrainItemType { TrainArticles = 0, TrainFolder = 1 };

class TrainArticleOptions : public XmlNodeObj {
public:
    TrainArticleOptions();
    // Attributes → parameters, then the parameters are committed.
    void Save();

    TrainOption GetTrainOption();
    TrainItemType GetItemType();
    bool GetMoveToJunk();
    bool GetConfirmJunkContact();
    bool GetConfirmJunkDomain();
    bool GetAddSender();
    bool GetConfirmNewContact();
    bool GetConfirmReassignContact();
    bool GetConfirmMailingList();

    void SetTrainOption(TrainOption option);
    // A switch by its attribute ("MoveToJunk" …), written "true" or "false".
    void SetSwitch(const char* attribute, bool on);
    bool GetSwitch(const char* attribute);

    // Ignoring case; an unknown text is legitimate mail, or articles.
    static TrainOption TrainOptionFromText(const std::string& text);
    static TrainItemType TrainItemTypeFromText(const std::string& text);
    static const char* TrainOptionText(TrainOption option);

private:
    std::string Read(const char* attribute, const char* member);
};
