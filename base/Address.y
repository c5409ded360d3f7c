// E-mail address lists: mailboxes separated by commas, without groups. An entry is
// reported when its mailbox is complete, so entries before a syntax error stay
// reported.
%class ADRSParser
%{
#include "base/Address.h"
%}
%token ATOM 258
%token DOMAIN_LITERAL 259
%token QUOTED_STRING 260
%token COMMENT 261
%start address_list
%%
address_list    : entries entry             { $$ = Span($1, $2); }
                | entry
                ;
entries         : entries entry_comma       { $$ = Span($1, $2); }
                | entry_comma
                ;
entry_comma     : mailbox ','               { $$ = Span($1, $2); Report($1.start, $1.end); }
                ;
entry           : mailbox                   { Report($1.start, $1.end); }
                ;

mailbox         : phrase                    { SetNameRange($1.start, $1.start); }
                | addr_spec                 { SetNameRange($1.start, $1.start); }
                | angle_addr                { SetNameRange($1.start, $1.start); }
                | angle_addr trailing_words { $$ = Span($1, $2); SetNameRange($1.start, $1.start); }
                | phrase angle_addr         { $$ = Span($1, $2); SetNameRange($1.start, $1.end); }
                | phrase angle_addr trailing_words
                                            { $$ = Span($1, $3); SetNameRange($1.start, $1.end); }
                | routed_addr               { SetNameRange($1.start, $1.start); }
                | routed_addr comment       { $$ = Span($1, $2); SetNameRange($2.start, $2.end); }
                | phrase angle_addr comment { $$ = Span($1, $3); SetNameRange($1.start, $1.end); }
                | angle_addr comment        { $$ = Span($1, $2); SetNameRange($2.start, $2.end); }
                | addr_spec comment         { $$ = Span($1, $2); SetNameRange($2.start, $2.end); }
                ;

phrase          : word                      { $$.text = nullptr; m_displayName = $1.text; }
                | phrase word               { $$ = Span($1, $2); m_displayName += ' '; m_displayName += $2.text; }
                ;
trailing_words  : word                      { $$.text = nullptr; }
                | trailing_words word       { $$ = Span($1, $2); }
                ;
word            : QUOTED_STRING
                | ATOM
                ;
comment         : COMMENT                   { $$.text = nullptr; m_displayName = $1.text; }
                ;

addr_spec       : local_part at_domain      { $$ = Span($1, $2); }
                ;
angle_addr      : '<' inner_addr '>'        { $$ = Span($1, $3); }
                | '<' route addr_spec '>'   { $$ = Span($1, $4); }
                ;
inner_addr      : local_part
                | local_part at_domain      { $$ = Span($1, $2); }
                ;
local_part      : word                      { $$.text = nullptr; m_localPart = $1.text; }
                ;
at_domain       : '@'                       { $$.text = nullptr; }
                | '@' domain                { $$ = Span($1, $2); }
                ;
domain          : domain_token              { $$.text = nullptr; m_domain = $1.text; }
                ;
domain_token    : DOMAIN_LITERAL
                | ATOM
                ;

routed_addr     : route addr_spec           { $$ = Span($1, $2); }
                ;
route           : route_domains ':'         { $$ = Span($1, $2); m_route += ':'; }
                ;
route_domains   : at_route
                | route_domains route_comma at_route
                                            { $$ = Span($1, $3); }
                ;
route_comma     : ','                       { $$.text = nullptr; m_route += ','; }
                ;
at_route        : route_at route_domain     { $$ = Span($1, $2); }
                ;
route_at        : '@'                       { $$.text = nullptr; m_route += '@'; }
                ;
route_domain    : domain_token              { $$.text = nullptr; m_route += $1.text; }
                ;
%%
