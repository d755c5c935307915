/*
 * Checks that a translated input field is rewritten on a language change only while it still holds
 * the text that the translation last wrote. Once the user or code puts in other content, changes
 * pass it by until that text returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/model/events/EventManager.h"
#include "lib/ui/InputTranslate.h"
#include "tests/lib/ui/TranslationScene.h"

using Vardel::Lib::Model::EventManager::Event;
using Vardel::Lib::Model::EventManager::EventManager;
using Vardel::Lib::Model::EventManager::EventType;

namespace {

void ChangeTo(uitest::TranslationScene& s, const std::string& lang)
{
    // The setting is written before the event goes out, so a handler reading the store and one
    // reading the event data see the same language.
    s.Store(lang);
    EventManager::Instance()->Dispatch(Event(nullptr, EventType::LANG_CHANGE, lang));
}

TEST(InputTranslate, FieldFollowsEveryChangeUntilTheUserTypesIntoIt)
{
    uitest::TranslationScene s("English");
    auto& field = s.AddInput("name", "NAME", { 100, 300 });
    s.h.Step();
    EXPECT_EQ(field.Text(), "Patient name");
    EXPECT_EQ(field.Placeholder(), "...") << "the content is translated, not the placeholder";

    ChangeTo(s, "German");
    EXPECT_EQ(field.Text(), "Name des Patienten");
    ChangeTo(s, "French");
    EXPECT_EQ(field.Text(), "Nom du patient");

    s.h.Click({ 150, 320 });
    s.h.Type(" Durand");
    ASSERT_EQ(field.Text(), "Nom du patient Durand");
    ChangeTo(s, "English");
    EXPECT_EQ(field.Text(), "Nom du patient Durand");
    ChangeTo(s, "German");
    EXPECT_EQ(field.Text(), "Nom du patient Durand");
}

TEST(InputTranslate, FieldSetBackToTheTranslatedTextFollowsAgain)
{
    uitest::TranslationScene s("English");
    auto& field = s.AddInput("name", "NAME");
    s.h.Step();
    field.SetText("Martin");
    ChangeTo(s, "German");
    EXPECT_EQ(field.Text(), "Martin");
    // The German change skipped "Martin" and left the remembered text at "Patient name". Restoring
    // that text makes the two match again, so the repeated event rewrites the field.
    field.SetText("Patient name");
    ChangeTo(s, "German");
    EXPECT_EQ(field.Text(), "Name des Patienten");
}

TEST(InputTranslate, CopyOfAStartedFieldLeavesTheOriginalFieldAlone)
{
    uitest::TranslationScene s("English");
    auto& original = s.AddInput("template", "NAME");
    s.h.Step();
    ASSERT_EQ(original.Text(), "Patient name");

    // The language differs from the one the original started with, so a write through a copied
    // reference to the original field would show up as German.
    s.Store("German");
    auto& copy = s.h.Engine().Instantiate(original.GetSceneObject());
    EXPECT_EQ(original.Text(), "Patient name") << "the copy's enable step wrote into the original";
    s.h.Step();
    EXPECT_EQ(copy.GetComponent<engine::TextField>()->Text(), "Name des Patienten");
    EXPECT_EQ(original.Text(), "Patient name");
}

}
