// Group search queries. '&' binds tighter than '|'; '!' applies to the following
// primary; words side by side form one primary joined by an implicit and, so "! a b"
// negates both words and "a ! b" is an error (the '&' must be written).
%class GFLTParser
%{
#include "groups/GroupFilter.h"
%}
%token WORD
%left '|'
%left '&'
%right '!'
%start query
%%
query   : expr
        ;
expr    : expr '|' expr         { Append(GroupExpnItem::OPERATOR, '|'); }
        | expr '&' expr         { Append(GroupExpnItem::OPERATOR, '&'); }
        | '!' expr              { Append(GroupExpnItem::OPERATOR, '!'); }
        | '(' expr ')'
        | words
        ;
words   : words WORD            { Append(GroupExpnItem::TERM, $2); Append(GroupExpnItem::OPERATOR, '&'); }
        | WORD                  { Append(GroupExpnItem::TERM, $1); }
        ;
%%
