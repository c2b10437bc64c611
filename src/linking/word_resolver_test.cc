/*
 * Tests the choice of link targets in two ways: on small trees whose scores can be added up by
 * hand, and on random trees where a separate reference scorer gives the expected page and tie. The
 * tests build a page tree, make a PageIndex from it and hand that to a resolver, which is told the
 * current page with BeginPage before it meets a word. Outside the markup checks, pages are
 * compared by address, so results must point into the very tree the test built. A resolver keeps
 * results between words and pages, so tests that reuse one also check that an earlier page does
 * not decide a later one.
 */
#include "linking/word_resolver.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "reference_scorer.h"
#include "test_util.h"

namespace kestril {
namespace {

using testing::MakeSortedTree;
using testing::PageNamed;
using testing::ReferenceChoice;
using testing::ReferenceResolve;
using testing::ReferenceTarget;
using testing::ResolveCore;
using testing::ResolveWord;

// ---- The worked example.

class WorkedExample : public ::testing::Test {
 protected:
  WorkedExample()
      : tree_(MakeSortedTree({"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_B_Run", "P_V",
                              "P_V_C", "P_V_C_Run"})) {
    // With P_U_B as the base of P_U_A, the word Run on P_U_A scores 60 for P_U_A_Run (P, P_U and
    // P_U_A are above it), 55 for P_U_B_Run (40 and 15 for inheritance) and 20 for P_V_C_Run.
    // Nearness thus beats inheritance by 5.
    PageNamed(tree_, "P_U_A").Ancestor = &PageNamed(tree_, "P_U_B");
    index_ = std::make_unique<PageIndex>(tree_);
  }

  // Gives the text written for the word: a link, or the word unchanged when it stays plain. A new
  // resolver for each call means no case can lean on a result kept from another.
  std::string Resolve(const std::string& page, std::string_view word, bool uncertain) {
    WordResolver resolver(*index_, uncertain);
    resolver.BeginPage(PageNamed(tree_, page));
    return ResolveWord(resolver, *index_, word);
  }

  // The index is built from the tree, so the tree is declared first: members are destroyed in
  // reverse order, and the index goes before it.
  PageTree tree_;
  std::unique_ptr<PageIndex> index_;
};

TEST_F(WorkedExample, LinksAsTheScoresChoose) {
  struct Case {
    const char* page;
    const char* word;
    bool uncertain;
    const char* expected;
  };
  // A qualifier replaces the scoring by position: on P_U_A, B.Run goes to P_U_B_Run with 12,
  // though Run alone goes to P_U_A_Run. On P all three Run pages have 20, so Run links only with
  // uncertain links, and then to the first in ItemList order. A page's own name stays plain even
  // when the qualifier fits another page, as B.Run on P_U_A_Run. One final dot is left outside the
  // link, while two keep the whole word plain.
  const Case cases[] = {
      {"P_U_A", "Run", false, R"(<a href="P_U_A_Run.htm" title="P.U.A.Run">Run</a>)"},
      {"P_V", "Run", false, R"(<a href="P_V_C_Run.htm" title="P.V.C.Run">Run</a>)"},
      {"P", "Run", false, "Run"},
      {"P", "Run", true, R"(<a href="P_V_C_Run.htm" title="P.V.C.Run">Run</a>)"},
      {"P", "B.Run", false, R"(<a href="P_U_B_Run.htm" title="P.U.B.Run">B.Run</a>)"},
      {"P_U_A", "B.Run", false, R"(<a href="P_U_B_Run.htm" title="P.U.B.Run">B.Run</a>)"},
      {"P_U_A", "Run.", false, R"(<a href="P_U_A_Run.htm" title="P.U.A.Run">Run</a>.)"},
      {"P_U_A_Run", "Run", true, "Run"},
      {"P_U_A_Run", "B.Run", true, "B.Run"},
      {"P_U_A", "run", false, R"(<a href="P_U_A_Run.htm" title="P.U.A.Run">run</a>)"},
      {"P_U_A", "Walk", false, "Walk"},
      {"P_U_A", "Run..", false, "Run.."},
      {"P_V", "V", false, "V"},
      {"P_U_A", "V", false, R"(<a href="P_V.htm" title="P.V">V</a>)"},
      {"P_U", "P", false, R"(<a href="P.htm" title="P">P</a>)"},
      {"P", "U.B.Run", false, R"(<a href="P_U_B_Run.htm" title="P.U.B.Run">U.B.Run</a>)"},
      {"P_V_C", "U.B.Run", false, R"(<a href="P_U_B_Run.htm" title="P.U.B.Run">U.B.Run</a>)"},
      {"P_V_C_Run", "U.B.Run", false, "U.B.Run"},
      {"P", "X.Run", false, "X.Run"},
      {"P", "X.Run", true, R"(<a href="P_V_C_Run.htm" title="P.V.C.Run">X.Run</a>)"},
      // A single candidate is linked even when its qualifier does not match.
      {"P_U_A", "Zzz.V", false, R"(<a href="P_V.htm" title="P.V">Zzz.V</a>)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resolve(c.page, c.word, c.uncertain), c.expected)
        << c.word << " on " << c.page << (c.uncertain ? " with +L" : "");
  }
}

// ASS ends P.U.TCLASS in the middle of a segment and still earns the 12. The second Run page is
// needed: a single candidate is linked whatever its qualifier, so the two nullptr checks would
// fail without it.
TEST(WordResolverTest, QualifierComparesCharactersNotSegments) {
  PageTree tree =
      MakeSortedTree({"P", "P_U", "P_U_TClass", "P_U_TClass_Run", "P_U_Other", "P_U_Other_Run"});
  PageIndex index(tree);
  WordResolver resolver(index, false);
  resolver.BeginPage(PageNamed(tree, "P"));
  EXPECT_EQ(ResolveCore(resolver, "ASS.Run"), &PageNamed(tree, "P_U_TClass_Run"));
  EXPECT_EQ(ResolveCore(resolver, "TRun.Run"), nullptr);  // qualifier TRUN matches neither
  EXPECT_EQ(ResolveCore(resolver, "U.Run"), nullptr);     // matches no owner's end: all tie at 0
}

TEST(WordResolverTest, QualifierLongerThanTheOwnerNameMatchesTheStartOfTheDottedName) {
  PageTree tree = MakeSortedTree({"P", "P_Run", "P_U", "P_U_Run"});
  PageIndex index(tree);
  WordResolver resolver(index, false);
  // By position P_U_Run would win here with 40 against 20, so a link to P_Run shows that the
  // qualifier decided. P.R is as long as the owner name P.U of P_U_Run, is compared with all of it
  // and fails.
  resolver.BeginPage(PageNamed(tree, "P_U"));
  // P.R is the start of P.Run, whose owner name P is shorter than the qualifier.
  EXPECT_EQ(ResolveCore(resolver, "P.R.Run"), &PageNamed(tree, "P_Run"));
  // The first four characters of P.U.Run are P.U., not P.RU: only P_Run matches.
  EXPECT_EQ(ResolveCore(resolver, "P.Ru.Run"), &PageNamed(tree, "P_Run"));
}

// The qualifier A ends both P.U.A and P.V.A, so both Run pages get 12 and only uncertain links
// yield a target.
TEST(WordResolverTest, AQualifierMatchingTwoCandidatesIsATie) {
  PageTree tree = MakeSortedTree({"P", "P_U", "P_U_A", "P_U_A_Run", "P_V", "P_V_A", "P_V_A_Run"});
  PageIndex index(tree);
  WordResolver plain(index, false), uncertain(index, true);
  plain.BeginPage(PageNamed(tree, "P"));
  uncertain.BeginPage(PageNamed(tree, "P"));
  EXPECT_EQ(ResolveCore(plain, "A.Run"), nullptr);
  EXPECT_EQ(ResolveCore(uncertain, "A.Run"),
            ReferenceTarget(tree.ItemList, PageNamed(tree, "P"), "A.Run", true));
  // Needed beside the check above, which would also pass if the resolver and the reference both
  // gave nullptr.
  EXPECT_NE(ResolveCore(uncertain, "A.Run"), nullptr);
}

TEST(WordResolverTest, AncestorLoopsEnd) {
  PageTree tree = MakeSortedTree({"P", "P_U", "P_U_A", "P_U_A_Run", "P_U_B", "P_U_B_Run", "P_V",
                                  "P_V_A", "P_V_A_Go", "P_W", "P_W_C", "P_W_C_Go"});
  TFileItem& a = PageNamed(tree, "P_U_A");
  TFileItem& b = PageNamed(tree, "P_U_B");
  a.Ancestor = &b;
  b.Ancestor = &a;                                                // a cycle of two
  PageNamed(tree, "P_V_A").Ancestor = &PageNamed(tree, "P_V_A");  // its own base
  PageIndex index(tree);
  WordResolver resolver(index, false);
  resolver.BeginPage(PageNamed(tree, "P_V_A"));
  EXPECT_EQ(ResolveCore(resolver, "Run"), nullptr);  // tie at 20, inheritance walk ends
  resolver.BeginPage(PageNamed(tree, "P_U"));
  // Both Run pages lie below P and P_U, so they tie again, now at 40.
  EXPECT_EQ(ResolveCore(resolver, "Run"), nullptr);
  resolver.BeginPage(PageNamed(tree, "P_W_C"));
  // The same resolver must still choose normally after the loops: P_W_C_Go has 60, P_V_A_Go only
  // 20.
  EXPECT_EQ(ResolveCore(resolver, "Go"), &PageNamed(tree, "P_W_C_Go"));
}

// ---- Random trees against the transcription.

class RandomDocumentation {
 public:
  // The trial number is the seed, so a failing trial can be run again with the same standard
  // library. The draws form one sequence: adding or moving one changes everything drawn after it,
  // and so the trees of all trials.
  explicit RandomDocumentation(unsigned random_state) : random_(random_state) {
    // The set drops names drawn twice and hands them on in sorted order. P is always present, as
    // the root.
    std::set<std::string> names = {"P"};
    // Run, run and RUN differ only in case and so compete for the same words. A, TA and Ab let a
    // qualifier such as A match the end of a longer segment.
    const std::vector<std::string> segments = {"A",         "B", "Run", "run", "Ab",  "C",
                                               "Set_Value", "U", "X",   "TA",  "RUN", ""};
    int units = Uniform(1, 4);
    for (int u = 0; u < units; ++u) {
      std::string unit = "P_" + Pick(segments);
      // Left out one time in six, while its classes are still added, so pages occur whose direct
      // owner has no page.
      if (Uniform(0, 5) > 0) names.insert(unit);  // sometimes a unit page is missing
      int classes = Uniform(0, 5);
      for (int c = 0; c < classes; ++c) {
        std::string cls = unit + "_" + Pick(segments);
        names.insert(cls);
        int members = Uniform(0, 4);
        for (int m = 0; m < members; ++m) names.insert(cls + "_" + Pick(segments));
      }
      // Adds a member whose class page may not exist, since the class segment is drawn apart from
      // the classes above.
      if (Uniform(0, 3) == 0) names.insert(unit + "_" + Pick(segments) + "_" + Pick(segments));
    }
    if (Uniform(0, 4) == 0) names.insert("Q_Run");  // after the root's tree: never a page
    tree_ = MakeSortedTree(std::vector<std::string>(names.begin(), names.end()));
    AssignAncestors();
    MakeWords(segments);
  }

  PageTree& tree() { return tree_; }
  const std::vector<std::string>& words() const { return words_; }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  // Both ends of Uniform are included, hence the size less 1. The list must not be empty, or the
  // range would end below its start.
  const std::string& Pick(const std::vector<std::string>& from) {
    return from[static_cast<size_t>(Uniform(0, static_cast<int>(from.size()) - 1))];
  }

  void AssignAncestors() {
    std::vector<TFileItem*> classes;
    for (TFileItem* page : tree_.TreeOrder) {
      if (page->OwnerCount == 2 && page->IsContainer()) classes.push_back(page);
    }
    // Pick-like draws from an empty list would ask for the range 0 to -1, so trees without classes
    // keep no bases.
    if (classes.empty()) return;
    // About a third of the pages get a base, whether or not they are classes themselves. A page
    // may draw itself, and several may form a ring, so the walk along the bases has to end on
    // loops here too.
    for (TFileItem* page : tree_.TreeOrder) {
      if (Uniform(0, 2) == 0) {
        page->Ancestor =
            classes[static_cast<size_t>(Uniform(0, static_cast<int>(classes.size()) - 1))];
      }
    }
  }

  void MakeWords(const std::vector<std::string>& segments) {
    // Words may repeat. A name without a qualifier that comes back on the same page takes the
    // result kept for it, so the repeats test that path as well.
    for (const std::string& s : segments) words_.push_back(s);
    for (TFileItem* page : tree_.TreeOrder) {
      std::string dotted = QualifiedName(*page);
      words_.push_back(dotted);
      // Every tail of the dotted name, and cuts inside its segments.
      for (size_t cut = 0; cut < dotted.size(); ++cut) {
        // Each tail is kept one time in three. For P.U.A they include U.A and also .U.A, which
        // starts with a dot.
        if (Uniform(0, 2) == 0) words_.push_back(dotted.substr(cut));
      }
      words_.push_back("X" + dotted);
      words_.push_back(std::string(".").append(page->Name));
      words_.push_back(AsciiUpperCase(dotted));
    }
  }

  std::mt19937 random_;
  PageTree tree_;
  std::vector<std::string> words_;
};

TEST(WordResolverTest, AgreesWithTheScoringRulesOnRandomTrees) {
  for (unsigned trial = 1; trial <= 300; ++trial) {
    RandomDocumentation docs(trial);
    PageIndex index(docs.tree());
    for (bool uncertain : {false, true}) {
      // One resolver serves all pages of the tree, so a result or chain left over from the page
      // before would show up as a mismatch.
      WordResolver resolver(index, uncertain);
      // Half the trials take the ties gathered while resolving, into sets
      // shared as a run's resolvers share them.
      TieSets ties;
      if (trial % 2 == 1) resolver.GatherTies(&ties);
      for (const TFileItem* page : docs.tree().TreeOrder) {
        resolver.BeginPage(*page);
        for (const std::string& word : docs.words()) {
          ReferenceChoice reference =
              ReferenceResolve(docs.tree().ItemList, *page, word, uncertain);
          const TFileItem* expected = reference.target;
          ScannedWord scanned = ScanWord(word);
          Resolution resolution = resolver.Resolve(scanned);
          const TFileItem* actual = resolution.target;
          // Checked apart from the target, because without uncertain links a tie and an unknown
          // name both give nullptr.
          if (resolution.tied) {
            // The tie the resolver reports is the one the rules meet.
            std::vector<const TFileItem*> tied;
            // The tie is asked for before the next Resolve, since the set belongs to the resolver.
            // It holds ItemList positions, which Item turns into pages, and the comparison covers
            // their order too.
            for (uint32_t i : *resolver.TiedCandidates(scanned)) tied.push_back(index.Item(i));
            ASSERT_EQ(tied, reference.tied)
                << "trial " << trial << ", page " << page->FileName << ", word '" << word << "'";
          } else {
            ASSERT_TRUE(reference.tied.empty()) << page->FileName << " " << word;
          }
          ASSERT_EQ(actual, expected)
              << "trial " << trial << ", page " << page->FileName << ", word '" << word << "'"
              << (uncertain ? " with +L" : "") << ": got " << (actual ? actual->FileName : "plain")
              << ", expected " << (expected ? expected->FileName : "plain");
        }
      }
    }
  }
}

TEST(WordResolverTest, MorePagesSharingANameThanAFixedTableHolds) {
  std::vector<std::string> names = {"P"};
  // None of the owners P_U0 to P_U69999 has a page of its own, so only P stands above these
  // candidates.
  for (int i = 0; i < 70000; ++i) names.push_back("P_U" + std::to_string(i) + "_Run");
  names.insert(names.end(), {"P_W", "P_W_Run", "P_W_Run_Go"});
  PageTree tree = MakeSortedTree(names);
  PageIndex index(tree);
  for (bool uncertain : {false, true}) {
    WordResolver resolver(index, uncertain);
    for (const char* page : {"P", "P_U69999_Run", "P_W", "P_W_Run_Go"}) {
      resolver.BeginPage(PageNamed(tree, page));
      EXPECT_EQ(ResolveCore(resolver, "Run"),
                ReferenceTarget(tree.ItemList, PageNamed(tree, page), "Run", uncertain))
          << page;
    }
  }
  WordResolver resolver(index, false);
  resolver.BeginPage(PageNamed(tree, "P_W_Run_Go"));
  // Stated outright, so that an error shared with the reference cannot hide: P_W_Run has 40 from P
  // and P_W, while the others have 20 from P alone.
  EXPECT_EQ(ResolveCore(resolver, "Run"), &PageNamed(tree, "P_W_Run"));
}

// The two attributes need different escapes. In the address, characters such as #, ? and % would
// change its meaning and are written as percent codes, while the title keeps them and turns only
// quotes, ampersands and angle brackets into entities.
TEST(WordResolverTest, LinksToNamesThatCouldBreakMarkupAreEscaped) {
  PageTree tree = MakeSortedTree({"P", "P_a\"b&c#d%e f<g>?", "P_Other"});
  PageIndex index(tree);
  WordResolver resolver(index, false);
  resolver.BeginPage(PageNamed(tree, "P_Other"));
  std::string out = ResolveWord(resolver, index, "a\"b&c#d%e f<g>?");
  EXPECT_EQ(out,
            "<a href=\"P_a%22b%26c%23d%25e%20f%3Cg%3E%3F.htm\" "
            "title=\"P.a&quot;b&amp;c#d%e f&lt;g&gt;?\">a\"b&c#d%e f<g>?</a>");
}

}  // namespace
}  // namespace kestril
