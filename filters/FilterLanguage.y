// The filter language. Its three tokens are the characters 'F' (a field name), 'R' (a
// regular expression) and 'W' (a word).
// or is weakest, then and, then not; or and and group from the
// left. After a field name only a term, a regular expression or a parenthesised
// expression of terms and regular expressions may follow. Words side by side form
// one phrase; two items without an operator between them are an error.
%class FILTParser
%{
#include "filters/FilterLanguage.h"
%}
%left '|'
%left '&'
%right '!'
%start filter
%%
filter  : expr                  { Accept($1); }
        ;
expr    : expr '|' expr         { $$.result = $1.result || $3.result; JoinOr($$, $1, $3); }
        | expr '&' expr         { $$.result = $1.result && $3.result; JoinAnd($$, $1, $3); }
        | '!' expr              { $$.result = Not($2.result); $$.wordCount = 0; }
        | '(' expr ')'          { $$ = $2; }
        | item
        ;
item    : field fterm           { $$ = $2; ClearField(); }
        | regex
        | range
        | term
        ;
field   : 'F'                 { SetField($1.field); }
        ;
fterm   : '(' fexpr ')'         { $$ = $2; }
        | regex
        | term
        ;
fexpr   : fexpr '|' fexpr       { $$.result = $1.result || $3.result; JoinOr($$, $1, $3); }
        | fexpr '&' fexpr       { $$.result = $1.result && $3.result; JoinAnd($$, $1, $3); }
        | '!' fexpr             { $$.result = Not($2.result); $$.wordCount = 0; }
        | '(' fexpr ')'         { $$ = $2; }
        | regex
        | term
        ;
term    : '*'                   { $$.result = AnyTerm(); $$.wordCount = 0; }
        | flags words           { $$.flags = $1.flags; $$.first = $2.first; $$.count = $2.count; $$.result = PhraseTerm($$); LongestWord($$); }
        ;
regex   : flags 'R'           { $$.flags = $1.flags; $$.regex = $2.regex; $$.result = RegexTerm($$); $$.wordCount = 0; }
        ;
flags   :                       { $$.flags = 0; }
        | flags '%'             { $$.flags = $1.flags | FILT_FLAG_CASE; }
        | flags '='             { $$.flags = $1.flags | FILT_FLAG_WHOLE; }
        ;
words   : word                  { $$.first = $1.word; $$.count = 1; }
        | words word            { $$.first = $1.first; $$.count = $1.count + 1; }
        ;
word    : 'W'                  { $$.word = $1.word; }
        | 'W' '*'              { $$.word = $1.word; MakePrefix($1.word); }
        ;
range   : '[' low ',' high ']'  { $$.result = RangeTerm($2.number, $4.number); $$.wordCount = 0; }
        ;
low     : '*'                   { $$.number = 0; }
        | number
        ;
high    : '*'                   { $$.number = 4294967295u; }
        | number
        ;
number  : 'W'                  { $$.number = Number($1.word); }
        ;
%%
